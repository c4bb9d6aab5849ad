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
    element_type: str = "int"  # as the debugger names buffer's element type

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
    """The tour's one line when it cannot go on. For a build it cannot show, the way to the one it
    can; tour/start makes that build itself, so from there the advice is to make it afresh."""
    if not re.search(r"optimised|debug information", reason):
        return (f"pointer-demo tour: {reason}, so the tour cannot follow this program; the "
                f"debugger's own commands still can (break, run, next, print).")
    if os.environ.get("POINTER_DEMO_TOUR_STARTED"):
        return (f"pointer-demo tour: {reason}, though tour/start asked for no optimisation and full "
                f"debug information: delete build/tour and run {START_COMMAND} again.")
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
    cursor = _line_matching(lines, r"\*\s*cursor\s*=", "`... * cursor = ...`")
    # A move of cursor: ++cursor, cursor++, --cursor, cursor += n, cursor = ..., as a statement.
    move = _line_matching(
        lines, r"^\s*((\+\+|--)\s*cursor|cursor\s*(\+\+|--|[-+]?=(?!=)))[^;]*;", "statement that moves cursor"
    )
    store = _line_matching(lines, r"^\s*firstElement\s*([-+*/%&|^]|<<|>>)?=[^=]", "`firstElement = ...;`")
    return Places(
        lines=lines,
        declarations=_line_matching(lines, r"\bbuffer\s*\[[^\]]*\]\s*(=|\{)", "declaration of `buffer[...]`"),
        set_up=_code_after(lines, cursor, "`... * cursor = ...`"),
        move=move,
        walk=_code_after(lines, move, "the statement that moves cursor"),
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
    return "outside buffer"


def pointed_at(state, address):
    """What a pointer holding this address holds, in words: the address of an element, or the
    address itself and where it lies."""
    index = state.index_of(address)
    if index is not None:
        return f"the address of buffer[{index}]"
    return f"{address:#x}, {element_name(state, address)}"


def plural(count, word):
    return f"{count} {word}{'' if count == 1 else 's'}"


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
        rows.append(f"    cursor holds {state.cursor:#x}:")
        rows.append(f"      {element_name(state, state.cursor)}")
    return "\n".join(rows)


@dataclass
class Before:
    """What a store is about to change, read as the program reached the store statement, and read
    again at each prompt there, so that a learner's own change counts."""

    process: int
    step: object
    values: list
    exact: bool  # read just before the store ran, with no chance for the learner to change it since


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
    it with its answer; write(text); width(); breakpoints_intact(): whether the tour's own
    breakpoints are all still there and enabled; sees_changes: whether it calls before_prompt
    when the learner changes memory.

    Interactively, a stop shows its heading, the statement that ran, what it did and the picture,
    which fit an 80x24 terminal; the commands a learner would type next, with the debugger's
    answers, come on request (`tour`). In batch and script mode they are shown at every stop.
    """

    def __init__(self, debugger, places, batch, interactive=False):
        self.debugger = debugger
        self.places = places
        self.batch = batch
        self.interactive = interactive
        self.run = None
        self.last_run = None  # the run that ended last, for the verdict
        self.problems = []
        self.commands = []  # the current stop's commands, for `tour`
        self.quitting = False  # the debugger is leaving: the program ends with it
        self.told_breakpoints_gone = False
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

    def at_stop(self, signal=None):
        """Presents the stop the program is at, however it got there; `signal`, the name of a
        signal the program stopped with, if it did."""
        if self.problems:
            return
        try:
            function, line, at_start = self.debugger.where()
            in_main = function is not None and function.split("(")[0] == "main"
            if signal:
                self._follow_process(None)
                self._crashed(signal, function, line, in_main)
                return
            kind = self.kinds.get(line) if in_main and at_start else None
            self._follow_process(kind)
            if kind is None:
                self._elsewhere(function, line, in_main)
                return
            if kind == "before store":
                # The learner has the prompt here, and may store into the array before the
                # statement runs: exact where the debugger tells the tour (before_prompt).
                self.record_before_store(exact=self.debugger.sees_changes)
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

    def record_before_store(self, exact=True):
        """Reads the array just before the store statement runs, for the store stop to compare."""
        if self.problems:
            return
        try:
            self._follow_process("before store")
            state = self.debugger.state()
            self.run.before_store = Before(self.debugger.process(), state.step, list(state.values), exact)
        except Refusal as refusal:
            self.refuse(str(refusal))

    def before_prompt(self):
        """At each prompt: where the learner moved cursor by hand (`print ++cursor`), says where
        it points now; at the store statement, reads the array again, so that a value the learner
        stored there is the old value the store stop gives."""
        if self.problems or self.run is None or self.run.last_cursor is None:
            return
        try:
            function, line, at_start = self.debugger.where()
            state = self.debugger.state()
        except Exception:  # noqa: BLE001  (not stopped in main: nothing to say)
            return
        if function and function.split("(")[0] == "main" and at_start and line == self.places.store:
            self.run.before_store = Before(self.debugger.process(), state.step, list(state.values), True)
        if state.cursor != self.run.last_cursor:
            self.run.last_cursor = state.cursor
            self._cursor_sentence(state, "cursor now holds")

    def exited(self, status):
        if self.run is None or self.quitting:
            return
        ended = "is no longer running" if status is None else f"has ended with exit status {status}"
        self._say(f"The program {ended}, and the tour with it. {self._restart_advice()}")
        self.last_run, self.run = self.run, None

    def breakpoints_changed(self):
        """Once the learner deletes or disables a breakpoint of the tour's, says that the tour will
        not stop there, rather than go on promising stops it will not make."""
        if self.problems or self.told_breakpoints_gone or self.debugger.breakpoints_intact():
            return
        self.told_breakpoints_gone = True
        self._say(
            f"(A breakpoint of the tour's is gone or disabled: the tour will not stop there. "
            f"`quit` leaves {self.debugger.name}, and sh tour/start begins the tour afresh.)"
        )

    def say_how_to_go_on(self, continue_command):
        self.debugger.write("\n")
        for text in (
            f"Type {continue_command} and press Enter for the next stop; after that, Enter alone "
            f"repeats it. At each stop `ran` marks the statements that just ran, `=>` the one "
            f"about to run.",
            "Type `tour` for the commands to try at a stop, with the answers. Type your own, "
            "such as `print buffer` or `next`: the tour says what the program holds at its next "
            "stop.",
            f"`run` starts the tour again from stop 1; `quit` ends it.",
        ):
            self._say(text)

    def remind(self, continue_command):
        self._say(f"(Type {continue_command} and press Enter for the next stop.)")

    def show_commands(self):
        """`tour`: the current stop's commands, each with the debugger's answer now."""
        if not self.commands:
            self._say("The tour has no commands to show here: type `c` for its next stop.")
            return
        for command in self.commands:
            self.debugger.show(command)

    # What is said at each kind of stop.

    def set_up(self, state):
        length = len(state.addresses)
        self._heading("set-up")
        self._source(self.places.declarations, self.places.set_up)
        self._say(
            f"main has made its three names. buffer is an array of {length} "
            f"{state.element_type}s, {state.element_size} bytes each. firstElement is a "
            f"reference: another name for {element_name(state, state.first_element)}, not a "
            f"copy. cursor is a pointer: it holds {pointed_at(state, state.cursor)}."
        )
        self._commands(
            "print buffer",
            "print sizeof buffer / sizeof buffer[0]",
            "print sizeof buffer[0]",
            "print cursor",
            "print cursor - buffer",
            self.debugger.reference,
            note=self.debugger.reference_note,
        )
        self._picture(state)

    def walk(self, state):
        self._heading(f"the walk, step {state.step}")
        self._source(self.places.move, self.places.walk)
        statement = self._statement(self.places.move)
        moved = None if self.run.last_cursor is None else state.cursor - self.run.last_cursor
        if moved is None:
            self._say(f"`{statement}` just ran; the tour did not see cursor before it, so it cannot say how far it moved.")
        elif not moved:
            self._say(f"`{statement}` just ran; cursor did not move.")
        else:
            elements, left = divmod(abs(moved), state.element_size)
            way = "up" if moved > 0 else "down"
            size = plural(elements, state.element_type) if not left else plural(abs(moved), "byte")
            if self.debugger.sees_changes:
                self._say(f"`{statement}` just ran: it moved cursor {way} {size}, {abs(moved)} bytes.")
            else:
                # lldb tells the tour nothing of a move the learner made since the last stop.
                self._say(f"`{statement}` just ran; since the last stop, cursor moved {way} {size}, {abs(moved)} bytes.")
        self._cursor_sentence(state, "cursor now holds")
        commands = ["print cursor", "print cursor - buffer"]
        if state.index_of(state.cursor) is not None:
            commands.append("print *cursor")
        self._commands(*commands)
        self._picture(state)

    def store(self, state):
        before = self.run.before_store
        self.run.before_store = None
        self._heading(f"a store through firstElement, step {state.step}")
        self._source(self.places.store, self.places.after_store)
        statement = self._statement(self.places.store)
        index = state.index_of(state.first_element)
        if index is None:
            self._say(f"`{statement}` just ran. firstElement names no element of buffer.")
            self._commands("print &firstElement")
            self._picture(state)
            return
        named, new = f"buffer[{index}]", state.values[index]
        if before is None or before.process != self.debugger.process() or before.step != state.step:
            self._say(
                f"`{statement}` just ran. {named} now holds {new}; the tour did not see it "
                f"before the store, so it cannot say what it held."
            )
        else:
            old = before.values[index]
            when = "" if before.exact else (
                f" ({old} as it was when the program reached line {self.places.store})"
            )
            self._say(
                f"`{statement}` just ran. It names no element, yet {named} went from {old} to "
                f"{new}{when}: firstElement is another name for {named}, so the store went "
                f"through it into the array."
            )
            self.debugger.write(f"{named} changed through firstElement: old value {old}, new value {new}\n")
        self._commands(f"print {named}", f"print &firstElement == &{named}")
        self._picture(state)

    def end(self, state):
        length = len(state.addresses)
        self._heading("the end")
        self._source(self.places.end, self.places.end)
        self._say(
            f"The walk is over and the table printed; main is about to return. cursor holds "
            f"{pointed_at(state, state.cursor)}. In memory the {length} "
            f"{state.element_type}s lie side by side, {state.element_size} bytes each."
        )
        # The same words in gdb and lldb: both read `x` as a memory read.
        unit = {1: "b", 2: "h", 4: "w", 8: "g"}.get(state.element_size, "b")
        self._commands(
            f"x/{length}d{unit} &buffer",
            "print &buffer[1] - &buffer[0]",
            "print (char *)&buffer[1] - (char *)&buffer[0]",
            note="Subtracting two pointers counts elements; through char pointers it counts bytes.",
        )
        self._picture(state)
        self.run.final_cursor_index = state.index_of(state.cursor)
        self._say(
            f"This is the tour's last stop. `c` lets main return and the program end; then "
            f"{self._restart_advice()}"
        )

    def _crashed(self, signal, function, line, in_main):
        """The program stopped with a signal: which statement, where cursor pointed."""
        where = f"main.cpp line {line}, `{self._statement(line)}`" if in_main else f"{function or 'code without debug information'}"
        self.debugger.write(f"\n== The program stopped with {signal}\n")
        self._say(f"It stopped in {where}.")
        if in_main:
            try:
                state = self.debugger.state()
                self._say(f"cursor holds {state.cursor:#x}, {element_name(state, state.cursor)}.")
            except Exception:  # noqa: BLE001  (the sentence about cursor is then left out)
                pass
        self._say(
            "Reading or writing through a pointer outside the array is undefined behaviour, and "
            "this is one thing it can do: the system stopped the program. It cannot go on; `c` "
            f"lets it end. {self._restart_advice()}"
        )

    # Pieces.

    def _restart_advice(self):
        if self.debugger.breakpoints_intact():
            return f"`run` starts the tour again from stop 1; `quit` leaves {self.debugger.name}."
        return (
            f"The tour's breakpoints were deleted or disabled, so `run` would not stop at them: "
            f"`quit` leaves {self.debugger.name}, and sh tour/start begins the tour afresh."
        )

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
        self.commands = []
        returned = self.run is not None and "the end" in self.run.seen
        if in_main and line in self.kinds and line != self.places.store:
            text = (f"(main.cpp line {line}, part-way through the statement: the tour stops at its "
                    f"start. `c` goes on to the next stop.)")
        elif in_main and returned:
            text = (f"(main.cpp line {line}, after the tour's last stop: `c` lets the program end; "
                    f"then {self._restart_advice()})")
        elif in_main:
            text = f"(main.cpp line {line}: not one of the tour's stops. `c` goes on to the next one.)"
        elif returned:
            text = (f"(In {function or 'code without debug information'}: main has returned, and "
                    f"the program is ending. `c` lets it end; then {self._restart_advice()})")
        else:
            text = (f"(Inside {function or 'code without debug information'}, outside main: "
                    f"`finish` returns to main, `c` goes on to the tour's next stop.)")
        self._say(text)

    def _cursor_sentence(self, state, opening):
        index = state.index_of(state.cursor)
        if index is not None:
            self._say(
                f"{opening} the address of buffer[{index}], and *cursor is the "
                f"{state.element_type} stored there, {state.values[index]}."
            )
            return
        place = element_name(state, state.cursor)
        if place.startswith("one past"):
            self._say(
                f"{opening} {state.cursor:#x}, {place}: a pointer may point there, but it is not "
                f"an element, so reading *cursor there is undefined behaviour."
            )
        else:
            self._say(
                f"{opening} {state.cursor:#x}, {place}, beyond one past its end: making such a "
                f"pointer is already undefined behaviour, before anything is read through it."
            )

    def _statement(self, line):
        return self.places.lines[line - 1].strip()

    def _say(self, text):
        self.debugger.write(textwrap.fill(text, width=self.debugger.width()) + "\n")

    def _heading(self, title):
        self.run.seen.append(title)
        self.debugger.write(f"\n== Stop {len(self.run.seen)}: {title}\n")

    def _commands(self, *commands, note=None):
        """The commands to try at this stop: shown with their answers in batch and script mode,
        offered by `tour` interactively, where a stop must fit the screen."""
        self.commands = list(commands)
        if self.interactive:
            self._say("Type `tour` for: " + "; ".join(commands) + ".")
            return
        if note:
            self._say(note)
        for command in commands:
            self.debugger.show(command)

    def _source(self, first, current):
        """The statements that just ran (`ran`) and the one about to run (`=>`), with their
        numbers."""
        width = self.debugger.width()
        numbers = [first] + [number for number in range(first + 1, current + 1) if number == current or _is_code(self.places.lines[number - 1])]
        numbers = sorted(set(numbers))
        texts = [self.places.lines[number - 1].rstrip() for number in numbers]
        indents = [len(text) - len(text.lstrip()) for text in texts if text.strip()]
        indent = min(indents) if indents else 0
        for number, text in zip(numbers, texts):
            mark = "=>" if number == current else "ran" if _is_code(text) else ""
            row = f"  {mark:<3} {number:>3}  {text[indent:]}"
            if len(row) > width:
                row = row[: width - 3] + "..."
            self.debugger.write(row + "\n")

    def _picture(self, state):
        self.debugger.write(f"{picture(state)}\n")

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
        if run.seen != expected or run.final_cursor_index is None:
            self.debugger.write(
                f"\npointer-demo tour: saw the stops {'; '.join(run.seen) or 'none'}, and cursor "
                f"on element {run.final_cursor_index} at the end; expected set-up, a walk and a "
                f"store stop for each step, and the end\n"
            )
            return 1
        self.debugger.write(f"\npointer-demo tour: saw all {len(run.seen)} stops\n")
        return 0
