# The guided tour of pointer-demo in lldb, for macOS learners, whose debugger it is: the same stops,
# explanations and memory picture as the gdb tour, with lldb's own commands. Loaded by tour/start
# with `command script import`; with POINTER_DEMO_TOUR=batch it runs straight through and exits
# non-zero unless it saw every stop.
import os
import sys

import lldb

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tour_text  # noqa: E402  (found beside this file, wherever lldb was started)

BATCH = os.environ.get("POINTER_DEMO_TOUR") == "batch"
COMMANDS = {
    "array": "frame variable buffer",
    "watch": "watchpoint set variable buffer[0]",
    "words": "memory read --format d --size 4 --count 5 &buffer",
}
the_tour = None


def write(text):
    sys.stdout.write(text)
    sys.stdout.flush()


class Tour:
    def __init__(self, debugger):
        self.debugger = debugger
        self.target = debugger.GetSelectedTarget()
        functions = self.target.FindFunctions("main")
        function = functions[0].GetFunction() if functions.GetSize() > 0 else lldb.SBFunction()
        if not function.IsValid():
            raise tour_text.Refusal("this build of pointer-demo has no debug information")
        source_file = function.GetStartAddress().GetLineEntry().GetFileSpec()
        path = source_file.fullpath
        with open(path, encoding="utf-8") as source:
            stops = tour_text.find_stops(source.read().splitlines())
        self.script = tour_text.Script(COMMANDS, write)
        # Where the commands run: the stop being presented, once there is one.
        self.context = None
        self.breakpoints = {}
        for kind, line in stops.items():
            self.show(f"breakpoint set --file {source_file.basename} --line {line}")
            newest = self.target.GetBreakpointAtIndex(self.target.GetNumBreakpoints() - 1)
            self.breakpoints[newest.GetID()] = kind

    def show(self, command):
        """Runs a command as the learner would type it, and shows it with lldb's answer."""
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
        return result.GetOutput()

    def read_state(self, frame):
        """The array, cursor and firstElement as the running program holds them now."""

        def variable(name):
            value = frame.FindVariable(name)
            if not value.IsValid() or value.GetError().Fail():
                raise tour_text.Refusal(f"`{name}` cannot be read here: is this the debug build?")
            return value

        buffer = variable("buffer")
        elements = [buffer.GetChildAtIndex(i) for i in range(tour_text.ELEMENTS)]
        variable("firstElement")
        first_element = frame.EvaluateExpression("&firstElement")
        if first_element.GetError().Fail():
            raise tour_text.Refusal(f"`&firstElement` cannot be read here ({first_element.GetError()})")
        return tour_text.State(
            addresses=[element.GetLoadAddress() for element in elements],
            values=[element.GetValueAsSigned() for element in elements],
            cursor=variable("cursor").GetValueAsUnsigned(),
            first_element=first_element.GetValueAsUnsigned(),
        )

    def on_stop(self, context):
        self.context = context
        frame, thread = context.GetFrame(), context.GetThread()
        hits = []
        if thread.GetStopReason() == lldb.eStopReasonBreakpoint:
            hits.append(self.breakpoints.get(thread.GetStopReasonDataAtIndex(0)))
        name = frame.GetFunctionName()
        in_main = name is not None and name.split("(")[0] == "main"
        self.script.at_stop(
            hits, in_main, lambda: self.read_state(frame), self.show, self.target.DeleteAllWatchpoints
        )


class StopHook:
    """Presents each stop, however the learner got there."""

    def __init__(self, target, extra_args, internal_dict):
        pass

    def handle_stop(self, exe_ctx, stream):
        if the_tour is not None:
            the_tour.on_stop(exe_ctx)
        return True


def finish(status):
    sys.stdout.flush()
    os._exit(status)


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
    global the_tour
    try:
        the_tour = Tour(debugger)
    except tour_text.Refusal as refusal:
        write(tour_text.refusal_line(str(refusal)) + "\n")
        if BATCH:
            finish(1)
        return
    debugger.HandleCommand(f"target stop-hook add --script-class {__name__}.StopHook")
    if BATCH:
        debugger.SetAsync(False)
    result = lldb.SBCommandReturnObject()
    write("(lldb) run\n")
    debugger.GetCommandInterpreter().HandleCommand("run", result)
    process = the_tour.target.GetProcess()
    if not result.Succeeded() or not process.IsValid():
        why = f"{result.GetError() or ''} {process.GetExitDescription() or ''}".strip()
        write(f"pointer-demo tour: the program could not be started under lldb: {why}\n")
        if BATCH:
            finish(tour_text.exit_status_for_start_failure())
        return
    if not BATCH:
        write(tour_text.HOW_TO_GO_ON.format(continue_command="c"))
        return
    while not the_tour.script.problems and process.GetState() == lldb.eStateStopped:
        process.Continue()
    finish(the_tour.script.verdict())
