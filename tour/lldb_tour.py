# The guided tour of pointer-demo in lldb, for macOS learners, whose debugger it is: the same stops,
# explanations and memory picture as the gdb tour, with lldb's own commands. Loaded by tour/start
# with `command script import`.
#
# POINTER_DEMO_TOUR=batch runs straight through and exits non-zero unless every stop was shown;
# POINTER_DEMO_TOUR=script stops at the first stop and leaves the rest to the commands that follow
# (lldb -o ...), as a learner would type them.
import atexit
import os
import re
import sys
import signal
import tempfile
import threading
import time

import lldb

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tour_text  # noqa: E402  (found beside this file, wherever lldb was started)

MODE = os.environ.get("POINTER_DEMO_TOUR", "")
BATCH = MODE == "batch"
the_script = None


def write(text):
    sys.stdout.write(text)
    sys.stdout.flush()


# The file the program writes to, whose new lines the tour relays at each stop.
program_output = None


def relay_program_output():
    if program_output is not None:
        write(program_output.read())


def finish(status):
    relay_program_output()
    sys.stdout.flush()
    atexit._run_exitfuncs()  # os._exit runs none
    os._exit(status)


class Lldb:
    """What the tour needs of lldb: reading the program, and showing commands with their answers."""

    name = "lldb"
    sees_changes = False  # lldb calls nothing when the learner stores into memory
    reference = "frame variable firstElement"
    reference_note = (
        "lldb writes a reference as (int &) firstElement = ADDRESS (&firstElement = VALUE): the "
        "address of the int it names, and that int's value."
    )

    def __init__(self, debugger, path):
        self.debugger = debugger
        self.target = debugger.GetSelectedTarget()
        self.path = path
        self.breakpoints = {}  # line: the tour's breakpoint on it
        self.context = None  # the stop being presented, once there is one

    def frame(self):
        if self.context is not None and self.context.GetFrame().IsValid():
            return self.context.GetFrame()
        return self.target.GetProcess().GetSelectedThread().GetSelectedFrame()

    def where(self):
        frame = self.frame()
        entry = frame.GetLineEntry()
        line = entry.GetLine()
        if entry.GetFileSpec().fullpath != self.path or line not in self.breakpoints:
            return frame.GetFunctionName(), line, False
        # The first instruction of the line, where a breakpoint on it stops, and not the middle
        # of it, where `finish` or `until` may leave the program.
        breakpoint = self.breakpoints[line]
        starts = [breakpoint.GetLocationAtIndex(i).GetLoadAddress() for i in range(breakpoint.GetNumLocations())]
        return frame.GetFunctionName(), line, frame.GetPC() in starts

    def process(self):
        return self.target.GetProcess().GetProcessID()

    def state(self):
        frame = self.frame()

        def variable(name):
            value = frame.FindVariable(name)
            if not value.IsValid() or value.GetError().Fail():
                raise tour_text.Refusal(
                    f"`{name}` cannot be read at line {frame.GetLineEntry().GetLine()}: this build is "
                    f"optimised, or not the tour's"
                )
            return value

        # Without optimisation every variable lives in main's frame. clang records none of its
        # options, so this is where its optimised builds show: cursor in a register.
        if not variable("cursor").GetLocation().startswith("0x"):
            raise tour_text.Refusal("this build is optimised: cursor lives in a register, not in memory")
        buffer = variable("buffer")
        elements = [buffer.GetChildAtIndex(index) for index in range(buffer.GetNumChildren())]
        flags = elements[0].GetType().GetTypeFlags()

        def value(element):
            if flags & lldb.eTypeIsFloat:
                return float(element.GetValue())
            return element.GetValueAsSigned() if flags & lldb.eTypeIsSigned else element.GetValueAsUnsigned()

        step = frame.FindVariable("step")
        return tour_text.State(
            addresses=[element.GetLoadAddress() for element in elements],
            values=[value(element) for element in elements],
            element_size=elements[0].GetByteSize(),
            element_type=elements[0].GetTypeName(),
            cursor=variable("cursor").GetValueAsUnsigned(),
            first_element=variable("firstElement").Dereference().GetLoadAddress(),
            step=step.GetValueAsSigned() if step.IsValid() and step.GetError().Success() else None,
        )

    def show(self, command):
        write(f"(lldb) {command}\n")
        result = lldb.SBCommandReturnObject()
        interpreter = self.debugger.GetCommandInterpreter()
        if self.context is None:
            interpreter.HandleCommand(command, result)
        else:
            interpreter.HandleCommand(command, self.context, result)
        write(f"{result.GetOutput() or ''}{result.GetError() or ''}")
        if not result.Succeeded():
            raise tour_text.Refusal(f"lldb could not run `{command}`")

    def write(self, text):
        write(text)

    def breakpoints_intact(self):
        return all(
            self.target.FindBreakpointByID(breakpoint.GetID()).IsValid() and breakpoint.IsEnabled()
            for breakpoint in self.breakpoints.values()
        )

    def width(self):
        return tour_text.terminal_width(None if BATCH else self.debugger.GetTerminalWidth())


class StopHook:
    """Presents each stop, however the learner got there."""

    def __init__(self, target, extra_args, internal_dict):
        pass

    def handle_stop(self, exe_ctx, stream):
        relay_program_output()
        if the_script is not None:
            the_script.debugger.context = exe_ctx
            thread = exe_ctx.GetThread()
            signal = None
            if thread.GetStopReason() == lldb.eStopReasonSignal:
                number = thread.GetStopReasonDataAtIndex(0)
                signal = exe_ctx.GetProcess().GetUnixSignals().GetSignalAsCString(number)
                if signal in ("SIGINT", "SIGSTOP", "SIGTRAP"):
                    signal = None
            elif thread.GetStopReason() == lldb.eStopReasonException:
                signal = thread.GetStopDescription(200)
            the_script.at_stop(signal=signal)
        return True


def continue_command(debugger, command, result, internal_dict):
    """`c`: `process continue`, returning once the stop is shown, so that lldb's prompt comes
    after the tour's words and not in the middle of them."""
    inner = lldb.SBCommandReturnObject()
    was_async = debugger.GetAsync()
    debugger.SetAsync(False)
    debugger.GetCommandInterpreter().HandleCommand(f"process continue {command}".strip(), inner)
    debugger.SetAsync(was_async)
    relay_program_output()
    said = [line for line in (inner.GetOutput() or "").splitlines() if not line.endswith(" resuming")]
    result.AppendMessage("\n".join(said))
    if not inner.Succeeded():
        result.SetError(inner.GetError())


def tour_command(debugger, command, result, internal_dict):
    """`tour`: the commands to try at this stop, with lldb's answers."""
    if the_script is not None:
        the_script.debugger.context = None
        the_script.show_commands()


def before_store(frame, location, internal_dict):
    """Reads buffer[0] as the store statement is reached, and lets the program go on."""
    if the_script is not None:
        the_script.debugger.context = lldb.SBExecutionContext(frame)
        the_script.record_before_store()
    return False


def producers(target):
    """The command lines GCC recorded in the program's debug strings. lldb has no call for them,
    and without them it cannot tell a GCC build optimised (clang marks its functions instead)."""
    module = target.GetModuleAtIndex(0)
    found = []
    for name in (".debug_str", ".debug_info"):
        section = module.FindSection(name)
        if section.IsValid():
            data, error = section.GetSectionData(), lldb.SBError()
            raw = data.ReadRawData(error, 0, data.GetByteSize())
            if error.Success() and raw:
                found += [text.decode(errors="replace") for text in re.findall(rb"GNU C[^\0]*", raw)]
    return found


def open_tour(debugger):
    target = debugger.GetSelectedTarget()
    functions = target.FindFunctions("main")
    function = functions[0].GetFunction() if functions.GetSize() > 0 else lldb.SBFunction()
    if function.GetIsOptimized() or any(tour_text.optimised(text) for text in producers(target)):
        raise tour_text.Refusal(
            "this build is optimised, so its variables and lines are not where the source has them"
        )
    source_file = function.GetStartAddress().GetLineEntry().GetFileSpec()
    if not function.IsValid() or not source_file.IsValid():
        raise tour_text.Refusal("this build of pointer-demo has no debug information")
    with open(source_file.fullpath, encoding="utf-8") as source:
        places = tour_text.find_places(source.read().splitlines())
    adapter = Lldb(debugger, source_file.fullpath)
    script = tour_text.Script(adapter, places, BATCH, interactive=not MODE)
    for line in (places.set_up, places.walk, places.after_store, places.end):
        adapter.show(f"breakpoint set --file {source_file.basename} --line {line}")
        adapter.breakpoints[line] = target.GetBreakpointAtIndex(target.GetNumBreakpoints() - 1)
    before = target.BreakpointCreateByLocation(source_file.basename, places.store)
    before.SetScriptCallbackFunction(f"{__name__}.before_store")
    adapter.breakpoints[places.store] = before
    debugger.HandleCommand(f"target stop-hook add --script-class {__name__}.StopHook")
    debugger.HandleCommand(f"command script add -f {__name__}.tour_command tour")
    if not MODE:
        debugger.HandleCommand("command unalias c")
        debugger.HandleCommand(f"command script add -f {__name__}.continue_command c")
    if not MODE:
        # lldb's own stop listing comes after the tour's words: one line of source keeps the
        # tour's picture on an 80x24 screen.
        debugger.HandleCommand("settings set stop-line-count-before 0")
        debugger.HandleCommand("settings set stop-line-count-after 0")
    return script


def watch_breakpoints(target, script):
    """Tells the tour when a breakpoint of its own is deleted or disabled; lldb has no hook for
    that, so a thread listens for the target's breakpoint events."""
    listener = lldb.SBListener("pointer-demo tour breakpoints")
    target.GetBroadcaster().AddListener(listener, lldb.SBTarget.eBroadcastBitBreakpointChanged)
    gone = (lldb.eBreakpointEventTypeRemoved, lldb.eBreakpointEventTypeDisabled)

    def listen():
        event = lldb.SBEvent()
        while True:
            if listener.WaitForEvent(1, event) and lldb.SBBreakpoint.GetBreakpointEventTypeFromEvent(event) in gone:
                script.breakpoints_changed()

    threading.Thread(target=listen, daemon=True).start()


def end_with_terminal(debugger):
    """lldb does not always end when its terminal closes (it may spin instead): a thread watches
    the terminal and the parent, and when either is gone, kills the program and ends lldb."""
    parent = os.getppid()

    def gone():
        try:
            os.tcgetpgrp(sys.stdin.fileno())
        except OSError:
            return True
        return os.getppid() != parent

    def watch():
        while not gone():
            time.sleep(0.2)
        process = debugger.GetSelectedTarget().GetProcess()
        if process.IsValid() and process.GetProcessID():
            try:
                os.kill(process.GetProcessID(), signal.SIGKILL)
            except OSError:
                pass
        os._exit(129)  # 128 + SIGHUP, as a shell reports a hang-up

    threading.Thread(target=watch, daemon=True).start()


def __lldb_init_module(debugger, internal_dict):
    try:
        start(debugger)
    except Exception:  # noqa: BLE001  (lldb would print it and carry on with status 0)
        if not BATCH:
            raise
        import traceback

        traceback.print_exc()
        finish(1)


def start(debugger):
    global the_script
    try:
        the_script = open_tour(debugger)
    except tour_text.Refusal as refusal:
        write(tour_text.refusal_line(str(refusal)) + "\n")
        finish(1)
    debugger.HandleCommand("settings set auto-confirm true")
    watch_breakpoints(debugger.GetSelectedTarget(), the_script)
    # Synchronous, so that a stop's words come in order before the prompt, with no prompt of
    # lldb's in the middle of them.
    debugger.SetAsync(False)
    if not MODE:
        end_with_terminal(debugger)
        the_script.say_how_to_go_on("c")
    # The program writes to a file, whose new lines the tour relays at each stop: lldb forwards a
    # program's output from its own thread, which lands in the middle of the tour's words, and
    # interactively redraws its prompt after it, among them.
    global program_output
    descriptor, path = tempfile.mkstemp(prefix="pointer-demo-tour-")
    os.close(descriptor)
    program_output = open(path, encoding="utf-8", errors="replace")
    atexit.register(os.unlink, path)
    debugger.HandleCommand(f"settings set target.output-path {path}")
    result = lldb.SBCommandReturnObject()
    write("(lldb) run\n")
    debugger.GetCommandInterpreter().HandleCommand("run", result)
    process = debugger.GetSelectedTarget().GetProcess()
    if not result.Succeeded() or not process.IsValid():
        why = f"{result.GetError() or ''} {process.GetExitDescription() or ''}".strip()
        line, status = tour_text.start_failure("lldb", why)
        write(line + "\n")
        finish(status)
    if not BATCH:
        if not MODE:
            the_script.remind("c")
        return
    while not the_script.problems and process.GetState() == lldb.eStateStopped:
        process.Continue()
    finish(the_script.verdict())
