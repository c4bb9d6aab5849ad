"""What the tour says and draws at each stop, the same in gdb and in lldb.

The debugger's own script reads the live values and runs the commands; this module finds the stops
in the source text, words the explanations, draws the memory picture and keeps count of the stops,
so that a batch run can say whether it saw them all.
"""
import ctypes
import os
import re
import textwrap
from dataclasses import dataclass

START_COMMAND = "sh tour/start"
ELEMENTS = 5
WALK_STEPS = 4
# Set-up, then each walk step and the store that follows it, then the end.
EXPECTED = ["set-up"] + [f"{kind} {step}" for step in range(WALK_STEPS) for kind in ("walk", "store")] + ["end"]
# The exit status that CTest reads as "skipped": the system would not let a debugger attach.
SKIP_STATUS = 77

HOW_TO_GO_ON = (
    "\nType {continue_command} and press Enter for the next stop; after that, Enter alone "
    "repeats it.\nAt any stop, type your own commands, such as `print buffer` or "
    "`print *cursor`.\n`quit` ends the tour.\n"
)


class Refusal(Exception):
    """The tour cannot show this build truthfully."""


@dataclass
class State:
    addresses: list
    values: list
    cursor: int
    first_element: int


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


def exit_status_for_start_failure():
    """SKIP_STATUS where the system would not let the debugger trace the program, else 1."""
    return SKIP_STATUS if ptrace_refused() else 1


def _code_line_after(lines, pattern, what):
    """The 1-based number of the first line of code after the first line matching `pattern`."""
    for index, line in enumerate(lines):
        if re.search(pattern, line):
            for after in range(index + 1, len(lines)):
                text = lines[after].strip()
                if text and not text.startswith("//"):
                    return after + 1
    raise Refusal(f"the source has no {what}")


def find_stops(lines):
    """Where to stop, found from the source text rather than fixed line numbers."""
    returns = [number for number, line in enumerate(lines, 1) if re.search(r"\breturn\s+0\s*;", line)]
    if not returns:
        raise Refusal("the source has no `return 0;`")
    return {
        # After buffer, firstElement and cursor are bound: the first statement after cursor's.
        "set-up": _code_line_after(lines, r"\bint\s*\*\s*cursor\s*=", "declaration of `int* cursor`"),
        # After `++cursor`, so that cursor already points at the next element.
        "walk": _code_line_after(lines, r"\+\+cursor\s*;", "`++cursor;`"),
        "end": returns[-1],
    }


def picture(state):
    """The five elements with their addresses and values, and what cursor and firstElement name."""
    rows = ["    element     address             value"]
    for index in range(ELEMENTS):
        names = []
        if state.cursor == state.addresses[index]:
            names.append("cursor points here")
        if state.first_element == state.addresses[index]:
            names.append("firstElement names this")
        marks = f"   <- {', '.join(names)}" if names else ""
        rows.append(
            f"    buffer[{index}]   {state.addresses[index]:<#18x} {state.values[index]:>5}{marks}"
        )
    if state.cursor not in state.addresses:
        rows.append(f"    cursor holds {state.cursor:#x}, outside the array")
    return "\n".join(rows)


class Script:
    """Speaks at each stop, and counts the stops."""

    def __init__(self, commands, write):
        # The few commands that differ between debuggers: "array", "watch" and "words".
        self.commands = commands
        self.write = write
        self.seen = []
        self.problems = []
        self.first_value = None
        self.watching = False

    def at_stop(self, hits, in_main, read_state, show, stop_watching):
        """Presents a stop of the program. `hits` names the tour's breakpoints it stopped at;
        `read_state()` reads the variables, `show(command)` runs and shows a debugger command, and
        `stop_watching()` deletes the watchpoint. A stop the tour cannot show truthfully is
        refused, and after that nothing more is shown."""
        if self.problems or (not any(hits) and not self.watching):
            return  # not one of the tour's stops, such as the stop on connecting to a server
        try:
            if not in_main:
                raise Refusal("the program stopped outside main, as in an optimised build")
            state = read_state()
            if "set-up" in hits:
                self.set_up(state, show)
                self.watching = True
            elif "walk" in hits:
                self.walk(state, show)
            elif "end" in hits:
                self.end(state, show)
                # Once main returns its stack is reused: stop watching before it does.
                stop_watching()
                self.watching = False
            elif self.stored(state):
                self.store(state, show)
        except Refusal as refusal:
            self.refuse(str(refusal))
        except Exception as error:  # noqa: BLE001  (the debugger would print it and carry on)
            self.refuse(f"the tour failed at this stop ({error})")

    def _say(self, text):
        """Prose, wrapped to fit a terminal."""
        self.write(textwrap.fill(text, width=90) + "\n")

    def _heading(self, name, title):
        self.seen.append(name)
        self.write(f"\n== Stop {len(self.seen)} of {len(EXPECTED)}: {title}\n")

    def _picture(self, state):
        self.write(f"\n{picture(state)}\n")

    def set_up(self, state, show):
        self._heading("set-up", "set-up")
        self._say(
            "buffer holds five ints. firstElement is another name for buffer[0], and cursor holds "
            "the address of buffer[0]."
        )
        show(self.commands["array"])
        show("print cursor")
        show("print &buffer[0]")
        show("print firstElement")
        self._picture(state)
        self.first_value = state.values[0]
        self.write("\n")
        self._say(
            "A watchpoint stops the program whenever buffer[0] changes, whatever name it is "
            "changed by:"
        )
        show(self.commands["watch"])

    def walk(self, state, show):
        step = sum(1 for name in self.seen if name.startswith("walk"))
        self._heading(f"walk {step}", f"the walk, step {step}, after ++cursor")
        self._say(
            f"++cursor moved the pointer up one int: cursor now holds the address of "
            f"buffer[{step + 1}], {state.addresses[1] - state.addresses[0]} bytes further on, and "
            f"*cursor is the int stored there."
        )
        show("print cursor")
        show("print *cursor")
        show("print cursor - buffer")
        self._picture(state)

    def stored(self, state):
        """Whether buffer[0] changed since the last stop; a software watchpoint stops at every
        stop, not only on a change."""
        return self.first_value is not None and state.values[0] != self.first_value

    def store(self, state, show):
        step = sum(1 for name in self.seen if name.startswith("store"))
        self._heading(f"store {step}", f"the walk, step {step}, a store through firstElement")
        self._say(
            f"The program assigned {state.values[0]} to firstElement, and the watchpoint on "
            f"buffer[0] fired: the reference is the element itself, not a copy."
        )
        self.write(
            f"buffer[0] changed through firstElement: old value {self.first_value}, "
            f"new value {state.values[0]}\n"
        )
        self.first_value = state.values[0]
        show("print buffer[0]")
        show("print &firstElement == &buffer[0]")
        self._picture(state)

    def end(self, state, show):
        self._heading("end", "the end")
        self._say(
            f"The walk is over. In memory the five ints lie side by side, one "
            f"{state.addresses[1] - state.addresses[0]}-byte word each:"
        )
        show(self.commands["words"])
        self._say("Subtracting two pointers counts elements; through char pointers it counts bytes:")
        show("print &buffer[1] - &buffer[0]")
        show("print (char *)&buffer[1] - (char *)&buffer[0]")
        self._picture(state)

    def refuse(self, reason):
        """Says once why the tour cannot go on; it shows nothing more after that."""
        if not self.problems:
            self.write(refusal_line(reason) + "\n")
        self.problems.append(reason)

    def verdict(self):
        """0 if the tour saw every stop in order and nothing went wrong, else 1, saying why."""
        if self.problems:
            return 1
        if self.seen != EXPECTED:
            self.write(
                f"\npointer-demo tour: saw the stops {', '.join(self.seen) or 'none'}; "
                f"expected {', '.join(EXPECTED)}\n"
            )
            return 1
        self.write(f"\npointer-demo tour: saw all {len(EXPECTED)} stops\n")
        return 0
