# A guided tour of pointer-demo in gdb: it stops the running program after set-up, after each step
# of the walk, at each store through the reference, and at the end. At each stop it says what
# happened, shows the commands a learner would type with gdb's answers, and draws the array from
# the live values. Opened by tour/start; with POINTER_DEMO_TOUR=batch it runs straight through and
# exits non-zero unless it saw every stop.
import os
import sys
import time

import gdb

sys.path.insert(0, os.path.dirname(os.path.abspath(os.path.expanduser(__file__))))
import tour_text  # noqa: E402  (found beside this file, wherever gdb was started)

BATCH = os.environ.get("POINTER_DEMO_TOUR") == "batch"
# HOST:PORT of a gdb server that holds the program stopped at its start, as qemu-user's -g does.
REMOTE = os.environ.get("POINTER_DEMO_TOUR_REMOTE")
COMMANDS = {"array": "print buffer", "watch": "watch -l buffer[0]", "words": "x/5dw buffer"}


def show(command):
    """Runs a command as the learner would type it, and shows it with gdb's answer."""
    gdb.write(f"(gdb) {command}\n")
    answer = gdb.execute(command, to_string=True)
    gdb.write(answer)
    return answer


def number(expression):
    value = gdb.parse_and_eval(expression)
    if value.is_optimized_out:
        raise tour_text.Refusal(f"`{expression}` is optimised away in this build")
    return int(value)


def read_state():
    """The array, cursor and firstElement as the running program holds them now."""
    try:
        return tour_text.State(
            addresses=[number(f"&buffer[{i}]") for i in range(tour_text.ELEMENTS)],
            values=[number(f"buffer[{i}]") for i in range(tour_text.ELEMENTS)],
            cursor=number("cursor"),
            first_element=number("&firstElement"),
        )
    except gdb.error as error:
        raise tour_text.Refusal(f"the program's variables cannot be read here ({error})") from error


class Tour:
    def __init__(self):
        main = gdb.lookup_global_symbol("main")
        if main is None or main.symtab is None:
            raise tour_text.Refusal("this build of pointer-demo has no debug information")
        path = main.symtab.fullname()
        with open(path, encoding="utf-8") as source:
            stops = tour_text.find_stops(source.read().splitlines())
        self.script = tour_text.Script(COMMANDS, gdb.write)
        self.breakpoints = {}
        for kind, line in stops.items():
            show(f"break {os.path.basename(path)}:{line}")
            self.breakpoints[gdb.breakpoints()[-1].number] = kind
        gdb.events.stop.connect(self.on_stop)

    def on_stop(self, event):
        hits = [self.breakpoints.get(b.number) for b in getattr(event, "breakpoints", [])]
        function = gdb.selected_frame().function()
        in_main = function is not None and function.name.split("(")[0] == "main"
        self.script.at_stop(hits, in_main, read_state, show, stop_watching)


def stop_watching():
    gdb.execute("delete", to_string=True)


def connect(address):
    """Starts the tour on a program held by a gdb server, which may still be starting."""
    # qemu-user has no hardware watchpoints; gdb then checks the value after every instruction.
    show("set can-use-hw-watchpoints 0")
    for attempt in range(100):
        try:
            gdb.execute(f"target remote {address}", to_string=True)
            break
        except gdb.error:
            if attempt == 99:
                raise
            time.sleep(0.1)
    gdb.write(f"(gdb) target remote {address}\n(gdb) continue\n")
    gdb.execute("continue")


def start():
    gdb.execute("set confirm off")
    gdb.execute("set pagination off")
    try:
        tour = Tour()
    except tour_text.Refusal as refusal:
        gdb.write(tour_text.refusal_line(str(refusal)) + "\n")
        if BATCH:
            gdb.execute("quit 1")
        return
    try:
        if REMOTE:
            connect(REMOTE)
        else:
            gdb.write("(gdb) run\n")
            gdb.execute("run")
    except gdb.error as error:
        gdb.write(f"pointer-demo tour: the program could not be started under gdb: {error}\n")
        if BATCH:
            gdb.execute(f"quit {tour_text.exit_status_for_start_failure()}")
        return
    if not BATCH:
        gdb.write(tour_text.HOW_TO_GO_ON.format(continue_command="c"))
        return
    while not tour.script.problems and gdb.selected_inferior().pid != 0:
        gdb.execute("continue")
    gdb.execute(f"quit {tour.script.verdict()}")


try:
    start()
except Exception:  # noqa: BLE001  (a batch run must fail, not end with gdb's own status)
    if not BATCH:
        raise
    import traceback

    traceback.print_exc()
    gdb.execute("quit 1")
