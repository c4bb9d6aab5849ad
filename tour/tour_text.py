"""What the tour says and draws at each stop, the same in gdb and in lldb.

Each debugger's script reads the running program and runs the commands it shows; this module finds
the tour's places in the source text, decides what kind of stop the program is at, words the
explanations from what was just read and draws the memory picture. Nothing it says comes from a
count of earlier stops: every element, value and distance is read at the stop that names it.
"""
import ctypes
import os
import re
import shutil
import textwrap
from dataclasses import dataclass, field

START_COMMAND = "sh tour/start"
# The exit status that CTest reads as "skipped": the system would not let a debugger attach.
SKIP_STATUS = 77
# Prose and source lines are fitted to the terminal, but not stretched past this on a wide one.
WIDEST = 100

PTRACE_REFUSED = (
    "this system does not let a debugger trace programs (ptrace is refused, as in some "
    "containers). Allow it with `sudo sysctl kernel.yama.ptrace_scope=0`, or start the container "
    "with `--cap-add=SYS_PTRACE`"
)


class Refusal(Exception):
    """The tour cannot show this build truthfully."""


@dataclass
class State:
    """What the program holds at a stop, read from it there."""

    addresses: list
    values: list
    element_size: int
    cursor: int
    first_element: int
    step: object = None  # the walk's counter, where it is in scope

    def index_of(self, address):
        """The element whose address this is, or None outside the array."""
        for index, element in enumerate(self.addresses):
            if element == address:
                return index
        return None


@dataclass
class Places:
    """The lines of main.cpp the tour stops at, found from the text rather than fixed numbers."""

    lines: list
    declarations: int  # `int buffer[...]`, the first of the three names
    set_up: int  # the first statement after `int* cursor = ...`
    move: int  # `++cursor;`
    walk: int  # the first statement after it
    store: int  # `firstElement = ...;`
    after_store: int  # the first statement after it
    end: int  # the last `return 0;`


def refusal_line(reason):
    return f"pointer-demo tour: {reason}. Build the tour's debug build and open it with: {START_COMMAND}"


def ptrace_refused():
    """Whether this system refuses to let a program be traced, as some containers and hardened
    kernels do: a child asks to be traced by its parent, as a debugger's child does."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        pid = os.fork()
    except (OSError, AttributeError):
        return False
    if pid == 0:
        os._exit(0 if libc.ptrace(0, 0, None, None) == 0 else 1)  # 0 is PTRACE_TRACEME
    _, status = os.waitpid(pid, 0)
    return os.WIFEXITED(status) and os.WEXITSTATUS(status) != 0


def start_failure(debugger, error):
    """The line to print and the exit status when the program would not start under the debugger."""
    if ptrace_refused():
        return f"pointer-demo tour: {PTRACE_REFUSED}", SKIP_STATUS
    return f"pointer-demo tour: the program could not be started under {debugger}: {error}", 1


def optimised(producer):
    """Whether a compiler's recorded command line asked for optimisation (-O0 does not)."""
    return re.search(r"(^|\s)-O(?!0(\s|$))\S*", producer or "") is not None


def _is_code(text):
    text = text.strip()
    return bool(text) and not text.startswith("//")


def _line_matching(lines, pattern, what, last=False):
    numbers = [number for number, line in enumerate(lines, 1) if re.search(pattern, line)]
    if not numbers:
        raise Refusal(f"main.cpp has no {what}, which the tour stops at")
    return numbers[-1] if last else numbers[0]


def _code_after(lines, number, what):
    for after in range(number, len(lines)):
        if _is_code(lines[after]):
            return after + 1
    raise Refusal(f"main.cpp has no statement after {what}")


def find_places(lines):
    cursor = _line_matching(lines, r"\bint\s*\*\s*cursor\s*=", "`int* cursor = ...`")
    move = _line_matching(lines, r"\+\+cursor\s*;", "`++cursor;`")
    store = _line_matching(lines, r"^\s*firstElement\s*=[^=]", "`firstElement = ...;`")
    return Places(
        lines=lines,
        declarations=_line_matching(lines, r"\bint\s+buffer\s*\[", "`int buffer[...]`"),
        set_up=_code_after(lines, cursor, "`int* cursor = ...`"),
        move=move,
        walk=_code_after(lines, move, "`++cursor;`"),
        store=store,
        after_store=_code_after(lines, store, "`firstElement = ...;`"),
        end=_line_matching(lines, r"\breturn\s+0\s*;", "`return 0;`", last=True),
    )


def terminal_width(reported=None):
    """The width to fit text to: the debugger's idea of the terminal, else the terminal's, else 80."""
    if not reported:
        reported = shutil.get_terminal_size((80, 24)).columns
    return max(40, min(reported, WIDEST))


def element_name(state, address):
    """How a sentence names what an address points at: an element, one past the end, or neither."""
    index = state.index_of(address)
    if index is not None:
        return f"buffer[{index}]"
    after_last = state.addresses[-1] + state.element_size
    if address == after_last:
        return f"one past the end of buffer (where buffer[{len(state.addresses)}] would be)"
    return "an address outside buffer"


def picture(state):
    """The array as the program holds it now: each element's address and value, the element
    cursor points at and the one firstElement names. At most 80 columns for an array of up to
    a billion elements."""
    rows = ["    element       address              value"]
    for index, (address, value) in enumerate(zip(state.addresses, state.values)):
        marks = ""
        if state.first_element == address:
            marks += "  = firstElement"
        if state.cursor == address:
            marks += "  <- cursor"
        rows.append(f"    {f'buffer[{index}]':<12}  {f'{address:#x}':<18} {value:>6}{marks}")
    if state.index_of(state.cursor) is None:
        rows.append(f"    cursor holds {state.cursor:#x}: {element_name(state, state.cursor)}")
    return "\n".join(rows)


@dataclass
class Before:
    """What a store is about to change, read as the program reached the store statement."""

    process: int
    step: object
    value: int


@dataclass
class Run:
    """One run of the program, as the tour has shown it so far."""

    process: int
    seen: list = field(default_factory=list)
    before_store: object = None
    last_cursor: object = None
    final_cursor_index: object = None  # where cursor points at the end stop


class Script:
    """Speaks at each stop. `debugger` reads and shows, through these methods:

    name: "gdb" or "lldb"; reference: the command that shows firstElement as a reference, and
    reference_note: how that debugger writes one (the only command the two write differently);
    where(): (function name, line, whether at the first instruction of the line); process(): an
    id of the running process; state(): a State read now; show(command): runs a command and shows
    it with its answer; write(text); width().
    """

    def __init__(self, debugger, places, batch):
        self.debugger = debugger
        self.places = places
        self.batch = batch
        self.run = None
        self.last_run = None  # the run that ended last, for the verdict
        self.problems = []
        self.kinds = {
            places.set_up: "set-up",
            places.walk: "walk",
            places.store: "before store",
            places.after_store: "store",
            places.end: "end",
        }
        if len(self.kinds) != 5:
            raise Refusal("two of the tour's stops fall on one line of main.cpp")

    # Events from the debugger.

    def at_stop(self):
        """Presents the stop the program is at, however it got there."""
        if self.problems:
            return
        try:
            function, line, at_start = self.debugger.where()
            in_main = function is not None and function.split("(")[0] == "main"
            kind = self.kinds.get(line) if in_main and at_start else None
            self._follow_process(kind)
            if kind is None:
                self._elsewhere(function, line, in_main)
                return
            if kind == "before store":
                self.record_before_store()
                if not self.batch:
                    self._say(
                        f"(main.cpp line {line}, `{self._statement(line)}`, is about to run: "
                        f"the tour shows what it changed at its next stop.)"
                    )
                return
            state = self.debugger.state()
            getattr(self, kind.replace("-", "_"))(state)
            self.run.last_cursor = state.cursor
        except Refusal as refusal:
            self.refuse(str(refusal))
        except Exception as error:  # noqa: BLE001  (the debugger would print it and carry on)
            self.refuse(f"the tour failed at this stop ({error})")

    def record_before_store(self):
        """Reads buffer[0] just before the store statement runs, for the store stop to compare."""
        if self.problems:
            return
        try:
            self._follow_process("before store")
            state = self.debugger.state()
            self.run.before_store = Before(self.debugger.process(), state.step, state.values[0])
        except Refusal as refusal:
            self.refuse(str(refusal))

    def before_prompt(self):
        """Where the learner moved cursor by hand (`print ++cursor`, `set var`), says where it
        points now."""
        if self.problems or self.run is None or self.run.last_cursor is None:
            return
        try:
            state = self.debugger.state()
        except Exception:  # noqa: BLE001  (not stopped in main: nothing to say)
            return
        if state.cursor != self.run.last_cursor:
            self.run.last_cursor = state.cursor
            self._cursor_sentence(state, "cursor now holds")

    def exited(self, status):
        if self.run is None:
            return
        ended = "is no longer running" if status is None else f"has ended with exit status {status}"
        self._say(
            f"The program {ended}, and the tour with it. `run` starts it again from stop 1; "
            f"`quit` leaves {self.debugger.name}."
        )
        self.last_run, self.run = self.run, None

    def say_how_to_go_on(self, continue_command):
        self.debugger.write("\n")
        for text in (
            f"Type {continue_command} and press Enter for the next stop; after that, Enter alone "
            f"repeats it.",
            "At any stop, type your own commands, such as `print buffer`, `print *cursor` or "
            "`next`; the tour says what the program holds at its next stop.",
            f"`run` starts the tour again from stop 1; `quit` ends it.",
        ):
            self._say(text)

    # What is said at each kind of stop.

    def set_up(self, state):
        length = len(state.addresses)
        self._heading("set-up")
        self._source(self.places.declarations, self.places.set_up)
        self._say(
            f"main has made its three names. buffer is an array of {length} ints, "
            f"{state.element_size} bytes each. firstElement is a reference: another name for "
            f"{element_name(state, state.first_element)}, not a copy. cursor is a pointer: it "
            f"holds the address of {element_name(state, state.cursor)}."
        )
        self.debugger.show("print buffer")
        self.debugger.show("print sizeof buffer / sizeof buffer[0]")
        self.debugger.show("print sizeof buffer[0]")
        self.debugger.show("print cursor")
        self.debugger.show("print cursor - buffer")
        self.debugger.show(self.debugger.reference)
        self._say(self.debugger.reference_note)
        self._picture(state)

    def walk(self, state):
        self._heading(f"the walk, step {state.step}")
        self._source(self.places.move, self.places.walk)
        self._say(
            f"`{self._statement(self.places.move)}` just ran: it moved cursor up one int, "
            f"{state.element_size} bytes."
        )
        self._cursor_sentence(state, "cursor now holds")
        self.debugger.show("print cursor")
        self.debugger.show("print cursor - buffer")
        if state.index_of(state.cursor) is not None:
            self.debugger.show("print *cursor")
        self._picture(state)

    def store(self, state):
        before = self.run.before_store
        self.run.before_store = None
        self._heading(f"a store through firstElement, step {state.step}")
        self._source(self.places.store, self.places.after_store)
        statement = self._statement(self.places.store)
        new = state.values[0]
        if before is None or before.process != self.debugger.process() or before.step != state.step:
            self._say(
                f"`{statement}` just ran. buffer[0] now holds {new}; the tour did not see it "
                f"before the store, so it cannot say what it held."
            )
        else:
            self._say(
                f"`{statement}` just ran. Nothing named buffer[0] in it, yet buffer[0] went from "
                f"{before.value} to {new}: the reference is the element itself, not a copy."
            )
            self.debugger.write(
                f"buffer[0] changed through firstElement: old value {before.value}, new value {new}\n"
            )
        self.debugger.show("print buffer[0]")
        self.debugger.show("print &firstElement == &buffer[0]")
        self._picture(state)

    def end(self, state):
        length = len(state.addresses)
        self._heading("the end")
        self._source(self.places.end, self.places.end)
        self._say(
            f"The walk is over and the table printed; main is about to return. cursor holds "
            f"the address of {element_name(state, state.cursor)}. In memory the {length} ints "
            f"lie side by side, {state.element_size} bytes each:"
        )
        # The same words in gdb and lldb: both read `x` as a memory read.
        self.debugger.show(f"x/{length}dw &buffer")
        self._say("Subtracting two pointers counts elements; through char pointers it counts bytes:")
        self.debugger.show("print &buffer[1] - &buffer[0]")
        self.debugger.show("print (char *)&buffer[1] - (char *)&buffer[0]")
        self._picture(state)
        self.run.final_cursor_index = state.index_of(state.cursor)
        self._say(
            f"This is the tour's last stop. `c` lets main return and the program end; then `run` "
            f"starts the tour again from stop 1, and `quit` leaves {self.debugger.name}."
        )

    # Pieces.

    def _follow_process(self, kind):
        """A stop in a process the tour has not seen, or at set-up, begins the tour afresh."""
        process = self.debugger.process()
        if self.run is not None and self.run.process == process and kind != "set-up":
            return
        if self.run is not None and self.run.seen:
            self._say("A new run of the program: the tour starts again from stop 1.")
        self.run = Run(process)

    def _elsewhere(self, function, line, in_main):
        if self.batch:
            return  # a batch run stops only where the tour does; the server's first stop
        if in_main:
            self._say(
                f"(main.cpp line {line}: not one of the tour's stops. `c` goes on to the next one.)"
            )
        else:
            self._say(
                f"(Inside {function or 'code without debug information'}, outside main: `finish` "
                f"returns to main, `c` goes on to the tour's next stop.)"
            )

    def _cursor_sentence(self, state, opening):
        index = state.index_of(state.cursor)
        if index is not None:
            self._say(
                f"{opening} the address of buffer[{index}], and *cursor is the int stored there, "
                f"{state.values[index]}."
            )
        else:
            self._say(
                f"{opening} {state.cursor:#x}, {element_name(state, state.cursor)}: not an "
                f"element of buffer, so reading *cursor there is undefined behaviour."
            )

    def _statement(self, line):
        return self.places.lines[line - 1].strip()

    def _say(self, text):
        self.debugger.write(textwrap.fill(text, width=self.debugger.width()) + "\n")

    def _heading(self, title):
        self.run.seen.append(title)
        self.debugger.write(f"\n== Stop {len(self.run.seen)}: {title}\n")

    def _source(self, first, current):
        """A few lines of main.cpp with their numbers: "ran" on the statements that just ran, and
        an arrow on the one about to run."""
        width = self.debugger.width()
        numbers = range(max(1, first), current + 1)
        texts = [self.places.lines[number - 1].rstrip() for number in numbers]
        indents = [len(text) - len(text.lstrip()) for text in texts if text.strip()]
        indent = min(indents) if indents else 0
        self.debugger.write("\n")
        for number, text in zip(numbers, texts):
            mark = "=>" if number == current else "ran" if _is_code(text) else ""
            row = f"  {mark:<3} {number:>3}  {text[indent:]}"
            if len(row) > width:
                row = row[: width - 3] + "..."
            self.debugger.write(row + "\n")
        self.debugger.write("\n")

    def _picture(self, state):
        self.debugger.write(f"\n{picture(state)}\n")

    def refuse(self, reason):
        """Says once why the tour cannot go on; it shows nothing more after that."""
        if not self.problems:
            self.debugger.write(refusal_line(reason) + "\n")
        self.problems.append(reason)

    def verdict(self):
        """For a batch run: 0 if the run showed set-up, a walk stop and a store stop for each step
        in order, and the end, with as many walk steps as cursor moved (read at the end stop);
        else 1, saying why."""
        run = self.run or self.last_run or Run(None)
        steps = sum(1 for title in run.seen if title.startswith("the walk"))
        expected = ["set-up"]
        for step in range(steps):
            expected += [f"the walk, step {step}", f"a store through firstElement, step {step}"]
        expected.append("the end")
        if self.problems:
            return 1
        if run.seen != expected or run.final_cursor_index != steps:
            self.debugger.write(
                f"\npointer-demo tour: saw the stops {'; '.join(run.seen) or 'none'}, and cursor "
                f"on element {run.final_cursor_index} at the end; expected set-up, a walk and a "
                f"store stop for each step cursor moved, and the end\n"
            )
            return 1
        self.debugger.write(f"\npointer-demo tour: saw all {len(run.seen)} stops\n")
        return 0
