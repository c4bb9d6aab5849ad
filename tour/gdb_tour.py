# A guided tour of pointer-demo in gdb: it stops the running program after set-up, after each
# `++cursor;`, after each store through the reference, and at the end. At each stop it shows the
# lines that just ran, says what they did, shows the commands a learner would type with gdb's
# answers, and draws the array, all read from the program at that stop. Opened by tour/start.
#
# POINTER_DEMO_TOUR=batch runs straight through and exits non-zero unless every stop was shown;
# POINTER_DEMO_TOUR=script stops at the first stop and leaves the rest to the commands that follow
# (gdb -ex ...), as a learner would type them.
import os
import sys
import time

import gdb

sys.path.insert(0, os.path.dirname(os.path.abspath(os.path.expanduser(__file__))))
import tour_text  # noqa: E402  (found beside this file, wherever gdb was started)

MODE = os.environ.get("POINTER_DEMO_TOUR", "")
BATCH = MODE == "batch"
# HOST:PORT of a gdb server that holds the program stopped at its start, as qemu-user's -g does.
REMOTE = os.environ.get("POINTER_DEMO_TOUR_REMOTE")


class Gdb:
    """What the tour needs of gdb: reading the program, and showing commands with their answers."""

    name = "gdb"
    sees_changes = True  # before_prompt and memory_changed
    reference = "print firstElement"
    reference_note = (
        "gdb writes a reference as (int &) @ADDRESS: VALUE, the address of the int it names and "
        "that int's value."
    )

    def __init__(self, path):
        self.path = path
        self.breakpoints = []  # the tour's own, as gdb.Breakpoint objects

    def breakpoints_intact(self):
        return all(breakpoint.is_valid() and breakpoint.enabled for breakpoint in self.breakpoints)

    def where(self):
        frame = gdb.selected_frame()
        function = frame.function()
        sal = frame.find_sal()
        if function is None or sal.symtab is None or sal.symtab.fullname() != self.path:
            return (function.name if function else frame.name()), sal.line, False
        # The first instruction of the line, where a breakpoint on it stops, and not the middle
        # of it, where `finish` or `until` may leave the program.
        _, starts = gdb.decode_line(f"{self.path}:{sal.line}")
        return function.name, sal.line, any(start.pc == frame.pc() for start in starts or [])

    def process(self):
        return gdb.selected_inferior().pid

    def state(self):
        try:
            # Without optimisation every variable lives in main's frame. clang records none of its
            # options, so this is where its optimised builds show: cursor in a register.
            where_cursor = gdb.execute("info address cursor", to_string=True)
            if "multi-location" in where_cursor or " in $" in where_cursor:
                raise tour_text.Refusal("this build is optimised: cursor lives in a register, not in memory")
            buffer = gdb.parse_and_eval("buffer")
            if buffer.is_optimized_out:
                raise tour_text.Refusal("this build is optimised: `buffer` is optimised away here")
            element_type = buffer.type.target()
            length = buffer.type.sizeof // element_type.sizeof
            elements = [buffer[index] for index in range(length)]
            floating = element_type.strip_typedefs().code == gdb.TYPE_CODE_FLT
            try:
                step = int(gdb.parse_and_eval("step"))
            except gdb.error:
                step = None
            return tour_text.State(
                addresses=[int(element.address) for element in elements],
                values=[float(element) if floating else int(element) for element in elements],
                element_size=element_type.sizeof,
                element_type=str(element_type),
                cursor=int(gdb.parse_and_eval("cursor")),
                first_element=int(gdb.parse_and_eval("&firstElement")),
                step=step,
            )
        except gdb.error as error:
            if "optimized out" in str(error):
                raise tour_text.Refusal(f"this build is optimised: {error}") from error
            raise tour_text.Refusal(f"the program's variables cannot be read here ({error})") from error

    def show(self, command):
        gdb.write(f"(gdb) {command}\n")
        gdb.write(gdb.execute(command, to_string=True))

    def write(self, text):
        gdb.write(text)

    def width(self):
        return tour_text.terminal_width(None if BATCH else gdb.parameter("width"))


def open_tour():
    main = gdb.lookup_global_symbol("main")
    if main is None or main.symtab is None:
        raise tour_text.Refusal("this build of pointer-demo has no debug information")
    if tour_text.optimised(main.symtab.producer):
        raise tour_text.Refusal(
            "this build is optimised, so its variables and lines are not where the source has them"
        )
    path = main.symtab.fullname()
    with open(path, encoding="utf-8") as source:
        places = tour_text.find_places(source.read().splitlines())
    debugger = Gdb(path)
    script = tour_text.Script(debugger, places, BATCH, interactive=not MODE)
    name = os.path.basename(path)
    for line in (places.set_up, places.walk, places.after_store, places.end):
        debugger.show(f"break {name}:{line}")
        debugger.breakpoints.append(gdb.breakpoints()[-1])

    class BeforeStore(gdb.Breakpoint):
        """Reads buffer[0] as the store statement is reached, and lets the program go on."""

        def stop(self):
            script.record_before_store()
            return False

    debugger.breakpoints.append(BeforeStore(f"{path}:{places.store}", internal=True))

    class Tour(gdb.Command):
        """Shows the commands to try at this stop of the tour, with gdb's answers."""

        def __init__(self):
            super().__init__("tour", gdb.COMMAND_USER)

        def invoke(self, argument, from_tty):
            script.show_commands()

    Tour()

    def stopped(event):
        # A signal the program raised itself, not the learner's Ctrl-C.
        signal = getattr(event, "stop_signal", None)
        script.at_stop(signal=signal if signal not in (None, "SIGINT", "SIGTRAP") else None)

    gdb.events.stop.connect(stopped)
    gdb.events.exited.connect(lambda event: script.exited(getattr(event, "exit_code", None)))
    gdb.events.before_prompt.connect(script.before_prompt)
    # Leaving gdb ends the program: no word then about starting it again (gdb 12 and later).
    if hasattr(gdb.events, "gdb_exiting"):
        gdb.events.gdb_exiting.connect(lambda event: setattr(script, "quitting", True))
    gdb.events.breakpoint_deleted.connect(lambda breakpoint: script.breakpoints_changed())
    gdb.events.breakpoint_modified.connect(lambda breakpoint: script.breakpoints_changed())
    # A learner's own `print buffer[0] = 99` or `print ++cursor`, in batch mode too.
    gdb.events.memory_changed.connect(lambda event: script.before_prompt())
    return script


def connect(address):
    """Starts the tour on a program held by a gdb server, which may still be starting: Wine
    takes some seconds to make its prefix on a first start."""
    deadline = time.monotonic() + 60
    while True:
        try:
            gdb.execute(f"target remote {address}", to_string=True)
            break
        except gdb.error:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)
    gdb.write(f"(gdb) target remote {address}\n(gdb) continue\n")
    gdb.execute("continue")


def start():
    gdb.execute("set confirm off")
    gdb.execute("set pagination off")
    try:
        script = open_tour()
    except tour_text.Refusal as refusal:
        gdb.write(tour_text.refusal_line(str(refusal)) + "\n")
        gdb.execute("quit 1")
        return
    if not MODE:
        # Before the first stop, which then ends the screen.
        script.say_how_to_go_on("c")
    try:
        if REMOTE:
            connect(REMOTE)
        else:
            gdb.write("(gdb) run\n")
            gdb.execute("run")
    except gdb.error as error:
        line, status = tour_text.start_failure("gdb", error)
        gdb.write(line + "\n")
        gdb.execute(f"quit {status}")
    if not BATCH:
        if not MODE:
            script.remind("c")
        return
    while not script.problems and gdb.selected_inferior().pid != 0:
        gdb.execute("continue")
    gdb.execute(f"quit {script.verdict()}")


try:
    start()
except Exception:  # noqa: BLE001  (a batch run must fail, not end with gdb's own status)
    if not BATCH:
        raise
    import traceback

    traceback.print_exc()
    gdb.execute("quit 1")
