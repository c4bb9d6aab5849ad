"use strict";
// The program's source, src/main.cpp, as it was when this page was built, and what the compiler
// said of it (web/instrument.mjs): the array, the reference and the pointer that main declares,
// and for each statement its lines, the variables in scope, what it assigns and what it writes.
const mainCpp = @MAIN_CPP@;
const facts = @FACTS@;
const source = mainCpp.replace(/\n$/, "").split("\n");
const array = facts.array, reference = facts.reference, pointer = facts.pointer;

// How to read a value of a C++ arithmetic type from the program's memory, given its size in
// bytes; null for any other type. WebAssembly memory is little-endian.
function readerFor(type, size) {
  const name = type.replace(/\b(const|volatile)\b/g, "").replace(/\s+/g, " ").trim();
  if (/^(float|double)$/.test(name)) {
    if (size === 4) return (view, at) => String(view.getFloat32(at, true));
    if (size === 8) return (view, at) => String(view.getFloat64(at, true));
    return null;
  }
  if (!/^(bool|wchar_t|char(8|16|32)_t|((signed|unsigned) )?(char|short|int|long|long long)( int)?|signed|unsigned|short int|long int|long long int|unsigned short int|unsigned long int|unsigned long long int)$/.test(name)) {
    return null;
  }
  if (![1, 2, 4, 8].includes(size)) return null;
  const signedness = /unsigned|bool|char(8|16|32)_t/.test(name) ? "Uint" : "Int";
  const method = `get${size === 8 ? "Big" : ""}${signedness}${size * 8}`;
  return (view, at) => String(view[method](at, true));
}
// The sizes of the scalar types the page reads, as WebAssembly's compiler lays them out.
const scalarSize = (type) => /long long|double/.test(type) ? 8 : /char|bool/.test(type) ? 1 : /short/.test(type) ? 2 : 4;
const elementType = array ? array.element.replace(/\bconst\b\s*/g, "") : "";

// What the program wrote, line by line, and after each statement of main what its memory held.
const written = [];
const programErrors = [];
const events = [];
let linesBefore = 0;

function sawStatement(id, addressesOf, arrayBytes, elementBytes, memory) {
  const statement = facts.statements[id];
  const addresses = addressesOf(statement.seen.length);
  const at = Object.fromEntries(statement.seen.map((name, index) => [name, addresses[index]]));
  const view = new DataView(memory);
  const inside = (address, size) => address >= 0 && address + size <= memory.byteLength;
  const snapshot = { address: at[array.name], size: elementBytes, count: arrayBytes / elementBytes, values: null, numbers: {} };
  const read = readerFor(array.element, elementBytes);
  if (read && inside(snapshot.address, arrayBytes)) {
    snapshot.values = Array.from({ length: snapshot.count }, (_, element) => read(view, snapshot.address + element * elementBytes));
  }
  if (pointer && pointer.name in at && inside(at[pointer.name], 4)) snapshot.pointer = view.getUint32(at[pointer.name], true);
  if (reference && reference.name in at) snapshot.reference = at[reference.name];
  for (const number of facts.numbers) {
    const size = scalarSize(number.type), readNumber = readerFor(number.type, size);
    if (number.name in at && readNumber && inside(at[number.name], size)) snapshot.numbers[number.name] = readNumber(view, at[number.name]);
  }
  events.push({ statement, snapshot, firstLine: linesBefore + 1, lines: written.slice(linesBefore) });
  linesBefore = written.length;
}

const hex = (address) => "0x" + address.toString(16);
const plural = (count, word) => `${count} ${word}${Math.abs(count) === 1 ? "" : "s"}`;
const code = (text) => text.replace(/\s+/g, " ").trim();
const statementText = (statement) => code(statement.lines.map((number) => source[number - 1]).join(" ").replace(/\/\/.*$/gm, ""));

// Which element of the array an address is, in a snapshot: its index, or null.
function elementAt(snapshot, address) {
  const offset = address - snapshot.address;
  if (offset % snapshot.size !== 0) return null;
  const element = offset / snapshot.size;
  return element >= 0 && element < snapshot.count ? element : null;
}
// Where an address lies, in words.
function place(snapshot, address) {
  const element = elementAt(snapshot, address);
  if (element !== null) return `${array.name}[${element}]`;
  if (address === snapshot.address + snapshot.count * snapshot.size) return `one past the end of ${array.name}`;
  return `${hex(address)}, outside ${array.name}`;
}

// A piece of an output statement, evaluated in a snapshot: {value, element?, address?}, or null
// where the page cannot tell it from memory.
function evaluate(piece, snapshot) {
  const index = typeof piece.index === "number" ? piece.index : Number(snapshot.numbers[piece.index]);
  const elementValue = (element) => element !== null && element >= 0 && element < snapshot.count && snapshot.values
    ? { value: snapshot.values[element], element } : null;
  if (piece.kind === "pointee" && piece.name === pointer?.name && snapshot.pointer !== undefined) {
    return elementValue(elementAt(snapshot, snapshot.pointer));
  }
  if (piece.kind === "element" && piece.name === array.name && Number.isInteger(index)) return elementValue(index);
  if (piece.kind === "address" && piece.name === array.name && Number.isInteger(index)) {
    return { value: hex(snapshot.address + index * snapshot.size), address: true, element: index };
  }
  if (piece.kind === "variable") {
    if (piece.name === reference?.name && snapshot.reference !== undefined) return elementValue(elementAt(snapshot, snapshot.reference));
    if (piece.name === pointer?.name && snapshot.pointer !== undefined) return { value: hex(snapshot.pointer), address: true, element: elementAt(snapshot, snapshot.pointer) };
    if (piece.name in snapshot.numbers) return { value: snapshot.numbers[piece.name], number: true };
  }
  return null;
}
// Whether a report line shows this value: as written, as the same number, or, for a floating-point
// value, as the 6 significant digits std::cout writes by default.
function same(shown, value) {
  if (shown === value) return true;
  const written = Number(shown), held = Number(value);
  if (shown.trim() === "" || Number.isNaN(written) || Number.isNaN(held)) return false;
  if (/[.eE]/.test(shown + value)) return Math.abs(written - held) <= 5e-6 * Math.max(1, Math.abs(held));
  return written === held;
}

// The report line `text`, as written by these pieces (texts and expressions, no line end): what
// each expression showed, or null where the line is not theirs.
function split(text, pieces) {
  const escape = (literal) => literal.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const pattern = pieces.map((piece) => ("text" in piece && !piece.kind ? escape(piece.text) : "(.*?)")).join("");
  const match = new RegExp(`^${pattern}$`, "s").exec(text);
  if (!match) return null;
  const expressions = pieces.filter((piece) => piece.kind);
  return expressions.map((piece, index) => ({ piece, shown: match[index + 1] }));
}

// The steps of the lesson. A statement makes a step when it writes a report line, changes the
// array, moves the pointer, or assigns through the reference or to the array; the statements that
// ran since the previous step are lit with it. Returns {steps} or {problem} for a program this page
// cannot follow.
function makeLesson() {
  if (programErrors.length > 0) return { problem: `the program wrote on standard error: ${programErrors.join(" ")}` };
  if (!array) return { problem: "main declares no array, and this page draws one" };
  if (!events.length) return { problem: `the program ran none of main's statements after declaring ${array.name}` };
  const size = events[0].snapshot.size;
  if (!readerFor(array.element, size)) {
    return { problem: readerFor(array.element, 4) || readerFor(array.element, 8) || /\b(float|double|int|long|short|char)\b/.test(elementType)
      ? `${array.name}'s elements are ${elementType}s of ${size} bytes, and this page reads numbers of 1, 2, 4 or 8 bytes`
      : `${array.name} holds ${elementType}, and this page draws arrays of numbers only` };
  }
  if (!events[0].snapshot.values) return { problem: `${array.name} is not where the program says it is in its memory` };
  if (written.length === 0) return { problem: "the program wrote nothing" };

  const steps = [];
  let previous = null, lit = [], pending = [], moves = 0, stores = 0;
  for (const event of events) {
    const { statement, snapshot, lines } = event;
    lit.push(...statement.lines);
    // The report lines this statement wrote, with the pieces that wrote them.
    let groups = null;
    if (statement.output) {
      const all = [...pending, ...statement.output];
      const ends = all.flatMap((piece, index) => (piece.end ? [index] : []));
      pending = all.slice(ends.length ? ends[ends.length - 1] + 1 : 0);
      if (ends.length === lines.length) groups = ends.map((end, index) => all.slice(index ? ends[index - 1] + 1 : 0, end));
    } else if (lines.length) {
      pending = [];
    }
    const before = previous?.snapshot;
    const changed = before && before.address === snapshot.address && before.values
      ? snapshot.values.flatMap((value, element) => (value !== before.values[element] ? [{ element, from: before.values[element], to: value }] : []))
      : [];
    const moved = before && before.pointer !== undefined && snapshot.pointer !== undefined && before.pointer !== snapshot.pointer
      ? { from: before.pointer, to: snapshot.pointer } : null;
    const storeStatement = [reference?.name, array.name].includes(statement.assigns) && statement.assigns !== undefined;
    const moveStatement = pointer && statement.assigns === pointer.name && before?.pointer !== undefined;
    previous = event;
    if (!lines.length && !changed.length && !moved && !storeStatement && !moveStatement) continue;

    const text = statementText(statement);
    const step = { lit: [...new Set(lit)].sort((a, b) => a - b), snapshot, memory: snapshot.values, before,
                   written: event.firstLine - 1 + lines.length, newLines: lines.map((_, index) => event.firstLine + index),
                   changed: changed[0] || null, problems: [], said: [] };
    lit = [];
    if (lines.length) {
      step.name = `line-${step.written}`;
    } else if (changed.length || storeStatement) {
      step.name = `store-${++stores}`;
    } else {
      step.name = `move-${++moves}`;
    }

    if (moved) {
      const elements = (moved.to - moved.from) / snapshot.size;
      const ahead = Number.isInteger(elements) ? `${elements > 0 ? "up" : "down"} ${plural(Math.abs(elements), "element")} (${Math.abs(moved.to - moved.from)} bytes)` : `by ${moved.to - moved.from} bytes, not a whole number of elements`;
      step.said.push(`${text} moved ${pointer.name} ${ahead}, from ${place(snapshot, moved.from)} to ${place(snapshot, moved.to)} at ${hex(moved.to)}.`);
      const end = snapshot.address + snapshot.count * snapshot.size;
      if (moved.to === end) step.said.push(`One past the end is a place a pointer may be, but *${pointer.name} there would read outside ${array.name}.`);
      else if (moved.to < snapshot.address || moved.to > end) step.said.push(`Making a pointer that is outside ${array.name} and not one past its end is already undefined behaviour, before anything is read through it.`);
    } else if (moveStatement) {
      step.said.push(`${text} left ${pointer.name} where it was, at ${place(snapshot, snapshot.pointer)}.`);
    }
    const stored = changed[0];
    if (stored || storeStatement) {
      const element = stored ? stored.element : elementAt(snapshot, snapshot.reference);
      const where = `${array.name}[${element}]`;
      const through = statement.assigns === reference?.name && reference
        ? ` through ${reference.name}, another name for ${where}` : statement.assigns === array.name ? ` in ${array.name}` : "";
      const value = snapshot.values[element];
      step.said.push(stored
        ? `${text} stored ${value}${through}: ${where} changed from ${stored.from} to ${value}.`
        : `${text} stored ${value}${through}, and ${where} already held ${value}.`);
      step.storedIn = element;
      const inputs = facts.numbers.filter((number) => before && new RegExp(`\\b${number.name}\\b`).test(text) && number.name in before.numbers);
      const given = inputs.map((number) => `${number.name} is ${before.numbers[number.name]}`).join(", ");
      step.question = { answer: value, element,
                        ask: `${given ? `When ${given}: after` : "After"} ${text} runs, what will ${where} hold?`,
                        why: step.said[step.said.length - 1] };
    }

    for (const [index, line] of lines.entries()) {
      const number = event.firstLine + index;
      const parts = groups ? split(line, groups[index]) : null;
      const seen = [];
      for (const { piece, shown } of parts || []) {
        const found = evaluate(piece, snapshot);
        if (!found) continue;
        if (!same(shown, found.value)) {
          const at = found.element !== undefined && found.element !== null ? ` (${array.name}[${found.element}], ${hex(snapshot.address + found.element * snapshot.size)})` : "";
          step.problems.push(`line ${number} shows ${shown} for ${piece.text}, but memory holds ${found.value} there${at}`);
        }
        seen.push({ piece, shown, ...found });
      }
      step.said.push(`Line ${number}: ${describeLine(seen, snapshot, step) || "text only, no values"}.`);
      // Asked about: the last value the line shows that is not an address, unless the step
      // before has just asked for the same element.
      const asked = [...seen].reverse().find((part) => !part.address);
      const askedBefore = steps[steps.length - 1]?.question?.element;
      if (asked && index === lines.length - 1 && !(asked.element !== undefined && asked.element === askedBefore && !steps[steps.length - 1].newLines.length)) {
        step.question = { answer: asked.shown, line: number, ask: `What will line ${number} show for ${code(asked.piece.text)}?`,
                          why: step.said[step.said.length - 1] };
      }
    }
    step.said = step.said.join(" ");
    steps.push(step);
  }
  if (!steps.length) return { problem: "no statement of main changed what this page draws" };
  // Lines written after the last statement the page saw.
  if (written.length > steps[steps.length - 1].written) {
    return { problem: `line ${steps[steps.length - 1].written + 1} was written where the page could not follow main` };
  }
  return { steps };
}

// What a report line showed, in words, from the values the page could read.
function describeLine(seen, snapshot, step) {
  const words = [];
  for (const part of seen) {
    const { piece, shown } = part;
    const where = part.element !== undefined && part.element !== null ? `${array.name}[${part.element}]` : null;
    if (piece.kind === "pointee") {
      words.push(`${code(piece.text)} reads the ${elementType} that ${pointer.name} points at, ${where}, which holds ${shown}`);
    } else if (piece.kind === "address" || part.address) {
      const holds = where && part.element < snapshot.count ? `${where} holds ${snapshot.values[part.element]} at ${shown}` : `${code(piece.text)} is ${shown}`;
      words.push(piece.kind === "variable" ? `${pointer.name} holds ${shown}, the address of ${where || "no element"}` : holds);
    } else if (part.number) {
      const difference = facts.statements.find((statement) => statement.assigns === piece.name && statement.difference
                                                              && step.lit.includes(statement.lines[0]));
      if (difference) {
        const side = (which) => evaluate(difference.difference[which], snapshot);
        const left = side("left"), right = side("right");
        if (left?.address && right?.address) {
          const bytes = Number.parseInt(left.value, 16) - Number.parseInt(right.value, 16);
          words.push(`${piece.name} is ${shown}: &${array.name}[${left.element}] − &${array.name}[${right.element}] counts elements, not bytes, and the two lie ${bytes} bytes apart, so the ${piece.name} is ${shown}`);
          step.span = { from: right.element, to: left.element, elements: shown, bytes };
          continue;
        }
      }
      words.push(`${piece.name} is ${shown}`);
    } else if (where) {
      const named = reference && snapshot.reference !== undefined && elementAt(snapshot, snapshot.reference) === part.element
        ? `, read through the array: ${reference.name} is another name for ${where}` : "";
      const text = code(piece.text);
      words.push(`${text}${text === where ? "" : ` (${where})`} holds ${shown}${named}`);
    }
  }
  return words.join("; ");
}

let lesson = null, current = 0, guessing = false;
// The ways of showing the same steps: on a projector, inside a course page's frame.
const views = { large: false, embed: false };
// In a frame, focus moves only once the learner has used the page: loading it must not take the
// keyboard from the page around it.
let used = false;
const focus = (element, options) => { if (used || window.top === window) element.focus(options); };
const answered = new Map();  // step name -> {said, right}
const $ = (id) => document.getElementById(id);

const pendingQuestion = (step) => (guessing && step.question && !answered.has(step.name) ? step.question : null);

// The picture: the array's cells with their addresses, the reference's name over the element it
// names, the pointer's arrow under the element it points at, and a table row's distance.
function drawMemory(step, values, showChange) {
  const memory = $("memory");
  const snapshot = step.snapshot;
  const columns = snapshot.count + (lesson.pastTheEnd ? 1 : 0);
  memory.style.gridTemplateColumns = `repeat(${columns}, minmax(0, 1fr))`;
  memory.replaceChildren();
  const add = (className, text, column) => {
    const part = document.createElement("div");
    part.className = className;
    if (column) part.style.gridColumn = column;
    if (text !== undefined) part.textContent = text;
    memory.append(part);
    return part;
  };
  const named = snapshot.reference !== undefined ? elementAt(snapshot, snapshot.reference) : null;
  if (named !== null) add("name", reference.name, `${named + 1} / span ${Math.min(3, columns - named)}`);
  else add("name", "\u00a0", "1");
  values.forEach((value, element) => {
    const cell = add("cell", undefined, String(element + 1));
    cell.dataset.element = element;
    const index = document.createElement("span");
    index.className = "index";
    index.textContent = `${array.name}[${element}]`;
    const shown = document.createElement("span");
    shown.className = "value";
    shown.textContent = value;
    const was = document.createElement("span");
    was.className = "was";
    if (showChange && step.changed && step.changed.element === element) {
      cell.classList.add("changed");
      was.textContent = `was ${step.changed.from}`;
    }
    cell.append(index, shown, was);
    add("address", hex(snapshot.address + element * snapshot.size), String(element + 1)).dataset.element = element;
  });
  if (snapshot.pointer !== undefined) {
    const element = elementAt(snapshot, snapshot.pointer);
    const column = element !== null ? element + 1 : columns;
    const arrow = add("pointer", undefined, String(column));
    arrow.id = "cursor";
    arrow.dataset.element = element !== null ? element : place(snapshot, snapshot.pointer);
    const line = document.createElement("span");
    line.className = "arrow";
    const box = document.createElement("span");
    box.className = "box";
    // The name above the address, each on a line of its own, narrow enough for a phone's column.
    const address = document.createElement("span");
    address.className = "held";
    address.textContent = hex(snapshot.pointer);
    box.append(pointer.name, document.createElement("br"), address);
    arrow.append(line, box);
  }
  const span = showChange && step.span && step.span.from !== null && step.span.to !== null ? step.span : null;
  if (span) {
    const low = Math.min(span.from, span.to), high = Math.max(span.from, span.to);
    add("span", undefined, `${low + 1} / ${high + 2}`);
    add("distance", `&${array.name}[${span.to}] − &${array.name}[${span.from}] = ${plural(Number(span.elements), "element")}: `
        + `${hex(snapshot.address + span.to * snapshot.size)} is ${span.bytes} bytes above ${hex(snapshot.address + span.from * snapshot.size)}`, "1 / -1");
  } else {
    // Kept in place, empty, so that the picture keeps its height.
    add("span unseen", undefined, "1 / 2");
    add("distance", "\u00a0", "1 / -1");
  }
}

// A line of code or of the report, numbered by the style sheet; wrapped text stays under its own
// indentation.
function numbered(number, text) {
  const line = document.createElement("span");
  line.dataset.number = number;
  const content = document.createElement("span");
  content.className = "text";
  const indent = text.search(/\S/);
  if (indent > 0) content.style.setProperty("--indent", `${indent}ch`);
  content.textContent = text;
  line.append(content);
  return line;
}

// The lines a step lights, each without the indentation they share.
function litLines(step) {
  const indent = Math.min(...step.lit.map((number) => source[number - 1].search(/\S/)).filter((column) => column >= 0));
  return step.lit.map((number) => source[number - 1].slice(indent));
}

function showStatement(step) {
  const lines = litLines(step);
  $("statement").replaceChildren(...step.lit.flatMap((number, index) => {
    const gap = index > 0 && number !== step.lit[index - 1] + 1 ? [numbered("", "")] : [];
    if (gap.length) gap[0].className = "gap";
    const line = numbered(number, lines[index]);
    line.className = "lit";
    return [...gap, line];
  }));
}

// The lit statement's box, and in guess mode the question's, keep the height of the tallest, so
// that the picture under them never moves from step to step.
function reserveHeights() {
  const box = $("statement"), form = $("guess");
  box.style.minHeight = form.style.minHeight = "";
  const hidden = form.hidden;
  form.hidden = false;
  let tallest = 0, tallestQuestion = 0;
  for (const step of lesson.steps) {
    showStatement(step);
    tallest = Math.max(tallest, box.getBoundingClientRect().height);
    $("question").textContent = step.question ? step.question.ask : "";
    tallestQuestion = Math.max(tallestQuestion, form.getBoundingClientRect().height);
  }
  form.hidden = hidden;
  box.style.minHeight = `${Math.ceil(tallest)}px`;
  form.style.minHeight = `${Math.ceil(tallestQuestion)}px`;
}

function show(index) {
  if (!lesson) return;
  current = Math.max(0, Math.min(index, lesson.steps.length - 1));
  const step = lesson.steps[current];
  const question = pendingQuestion(step);
  // A step that asks a question shows the program as it was before it, and not the line it asks about.
  const shownStep = question && current > 0 ? lesson.steps[current - 1] : step;
  const values = question && current === 0 ? step.memory.map(() => "?") : shownStep.memory;
  const lines = question ? step.written - step.newLines.length : step.written;

  $("report").replaceChildren(...written.slice(0, lines).map((text, number) => {
    const line = numbered(number + 1, text);
    if (!question && step.newLines.includes(number + 1)) {
      line.className = "lit";
      line.setAttribute("aria-current", "step");
    }
    return line;
  }));
  // The last lines written, beside the picture, where a phone shows them.
  const latest = written.slice(Math.max(0, lines - 2), lines).map((text, offset) => {
    const number = Math.max(0, lines - 2) + offset + 1;
    const line = numbered(number, text);
    if (!question && step.newLines.includes(number)) line.className = "lit";
    return line;
  });
  $("latest").replaceChildren(...(latest.length ? latest : [numbered("", "(nothing written yet)")]));
  document.querySelectorAll("#source > span").forEach((span, number) => {
    const isLit = step.lit.includes(number + 1);
    span.classList.toggle("lit", isLit);
    if (isLit) span.setAttribute("aria-current", "location"); else span.removeAttribute("aria-current");
  });
  showStatement(step);
  drawMemory(question ? shownStep : step, values, !question);

  const snapshot = (question ? shownStep : step).snapshot;
  const pointed = snapshot.pointer !== undefined ? ` ${pointer.name} points at ${place(snapshot, snapshot.pointer)}.` : "";
  const named = snapshot.reference !== undefined ? ` ${reference.name} is another name for ${place(snapshot, snapshot.reference)}.` : "";
  const changed = step.changed && !question ? ` ${array.name}[${step.changed.element}] just changed from ${step.changed.from} to ${step.changed.to}.` : "";
  const span = step.span && !question ? ` &${array.name}[${step.span.to}] − &${array.name}[${step.span.from}] is ${step.span.elements}; the two lie ${step.span.bytes} bytes apart.` : "";
  $("caption").textContent = `The array in memory: ${array.name} holds ${values.join(", ")}: ${plural(snapshot.count, elementType)} of ${snapshot.size} bytes each, from address ${hex(snapshot.address)}.${named}${pointed}${changed}${span}`;
  const lastLine = (question ? shownStep : step).lit;
  $("provenance").textContent = question && current === 0
    ? "Values hidden until you answer."
    : `Values read from the program's memory just after main.cpp line ${lastLine[lastLine.length - 1]} ran.`;

  const where = step.newLines.length ? `report line ${step.newLines.join(", ")}` : `before report line ${step.written + 1}`;
  $("position").textContent = `Step ${current + 1} of ${lesson.steps.length}: ${where}; main.cpp line ${step.lit.join(", ")}`;
  $("explanation").textContent = question ? "Your turn: answer below, and the page then shows the step." : step.said;
  $("problems").textContent = question ? "" : step.problems.map((problem) => `The report and the memory disagree: ${problem}.`).join(" ");
  showQuestion(question);
  showSummary();

  // The address names the view and the step, but a page in a frame leaves the host's address and
  // history alone (and a sandboxed frame may not touch its own).
  if (window.top === window) history.replaceState(null, "", `#${addressOf()}${step.name}`);
  $("previous").disabled = current === 0;
  $("next").disabled = current === lesson.steps.length - 1 || question !== null;
  // A control that has just become disabled must not take the keyboard's place with it.
  if (document.activeElement && document.activeElement.disabled) {
    focus(question ? $("answer") : $("previous").disabled ? $("next") : $("previous"));
  }
}

function showQuestion(question) {
  const form = $("guess");
  form.hidden = !guessing;
  form.classList.toggle("idle", !question);
  $("hint").textContent = "";
  $("question").textContent = question ? question.ask : "";
  $("answer").value = "";
  $("answer").disabled = !question;
  $("check").disabled = !question;
  if (question) focus($("answer"), { preventScroll: true });
}

// The score, once the last step is reached in guess mode: how many right, and a link to each
// question missed.
function showSummary() {
  const summary = $("summary");
  const questions = lesson.steps.filter((step) => step.question);
  const done = guessing && current === lesson.steps.length - 1 && !pendingQuestion(lesson.steps[current]);
  summary.hidden = !done;
  if (!done) return summary.replaceChildren();
  const right = questions.filter((step) => answered.get(step.name)?.right).length;
  const missed = questions.filter((step) => answered.get(step.name)?.right === false);
  const skipped = questions.filter((step) => !answered.get(step.name)?.said).length;
  const heading = document.createElement("strong");
  heading.textContent = `Your score: ${right} of ${questions.length}`;
  const parts = [heading, document.createTextNode(skipped ? ` (${skipped} skipped).` : ".")];
  if (missed.length) {
    parts.push(document.createTextNode(" Missed: "));
    missed.forEach((step, index) => {
      const link = document.createElement("a");
      link.href = `#guess-${step.name}`;
      link.textContent = step.question.line ? `line ${step.question.line}` : step.name.replace("-", " ");
      parts.push(...(index ? [document.createTextNode(", ")] : []), link);
    });
    parts.push(document.createTextNode("."));
  }
  summary.replaceChildren(...parts);
}

// What counts as a number: digits with an optional sign (02 and +2 are 2); for a floating-point
// element, a decimal point and an exponent too.
function asNumber(said, answer) {
  const text = said.trim();
  if (/^[+-]?\d+$/.test(text)) return /^-?\d+$/.test(answer) ? BigInt(text) === BigInt(answer) : Number(text) === Number(answer);
  if (/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(text) && !/^-?\d+$/.test(answer)) return Math.abs(Number(text) - Number(answer)) <= 1e-6 * Math.abs(Number(answer));
  return null;
}

function answer(said) {
  const step = lesson.steps[current];
  const question = pendingQuestion(step);
  if (!question) return;
  const right = asNumber(said, String(question.answer));
  if (right === null) {
    $("hint").textContent = said.trim() === ""
      ? "Type a number first, then press Check."
      : /^-?\d+$/.test(String(question.answer))
        ? `"${said.trim()}" is not a whole number: type one with digits only, such as 7.`
        : `"${said.trim()}" is not a number: type one with digits, such as 2.5.`;
    focus($("answer"));
    return;
  }
  answered.set(step.name, { said: said.trim(), right });
  show(current);
  $("explanation").textContent = (right ? `Right: ${question.answer}. ` : `Not quite: you said ${said.trim()}, and the answer is ${question.answer}. `) + step.said;
  focus($("next").disabled ? $("previous") : $("next"));
}

// The view and the mode the address asks for, before the step's name: #line-9, #guess-store-3,
// #large-move-2, #embed-guess, in any order.
const addressOf = () => ["large", "embed"].filter((view) => views[view]).concat(guessing ? ["guess"] : [])
  .map((word) => `${word}-`).join("");
function fromAddress() {
  const words = location.hash.replace(/^#/, "").split("-");
  const asked = { large: false, embed: false, guess: false };
  while (words.length && words[0] in asked) asked[words.shift()] = true;
  const wanted = lesson.steps.findIndex((step) => step.name === words.join("-"));
  setView(asked.large, asked.embed);
  if (asked.guess === guessing && answered.size) show(wanted < 0 ? current : wanted);
  else setGuessing(asked.guess, wanted < 0 ? 0 : wanted);
}

function setView(large, embed) {
  if (views.large === large && views.embed === embed) return;
  views.large = large;
  views.embed = embed;
  document.body.classList.toggle("large", large);
  document.body.classList.toggle("embed", embed);
  $("projector").setAttribute("aria-pressed", String(large));
  reserveHeights();
}

function setGuessing(on, at) {
  guessing = on;
  answered.clear();
  // In guess mode the questions before the starting step count as seen, not as answered.
  if (on) for (let step = 0; step < at; ++step) if (lesson.steps[step].question) answered.set(lesson.steps[step].name, { said: "", right: null });
  $("guess-mode").setAttribute("aria-pressed", String(on));
  $("print").textContent = on ? "Print a worksheet" : "Print the walk";
  show(at);
}

// The whole walk on paper, for printing: every step's statement, picture and explanation; in
// guess mode a worksheet instead, each question with a blank after the program as it stood
// before it, and the answers on a page of their own.
function writeWorksheet() {
  const sheet = $("worksheet");
  const element = (tag, className, text) => {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  };
  const table = (step, hidden) => {
    const memory = element("table", "sheet-memory");
    const snapshot = step.snapshot;
    const rows = [["", ...step.memory.map((_, index) => `${array.name}[${index}]`)],
                  ["value", ...step.memory.map((value) => (hidden ? "" : value))],
                  ["address", ...step.memory.map((_, index) => hex(snapshot.address + index * snapshot.size))],
                  ["", ...step.memory.map((_, index) => [
                    snapshot.reference === snapshot.address + index * snapshot.size ? reference.name : "",
                    snapshot.pointer === snapshot.address + index * snapshot.size ? `↑ ${pointer.name}` : ""].filter(Boolean).join(" "))]];
    for (const cells of rows) {
      const row = element("tr");
      cells.forEach((text, index) => row.append(element(index ? "td" : "th", "", text)));
      memory.append(row);
    }
    return memory;
  };
  const statement = (step) => {
    const code = element("pre", "sheet-code");
    const lines = litLines(step);
    code.textContent = step.lit.map((number, index) => `${String(number).padStart(3)}  ${lines[index]}`).join("\n");
    return code;
  };
  const parts = [element("h2", "", guessing ? "pointer-demo: what will the program do? A worksheet" : "pointer-demo, step by step")];
  if (guessing) {
    const answers = [element("h2", "sheet-answers", "Answers")];
    let number = 0;
    lesson.steps.forEach((step, index) => {
      if (!step.question) return;
      ++number;
      const before = index > 0 ? lesson.steps[index - 1] : null;
      const block = element("section", "sheet-step");
      block.append(element("h3", "", `Question ${number} (step ${index + 1} of ${lesson.steps.length})`), statement(step));
      if (before) block.append(table(before, false));
      else block.append(table(step, true));
      block.append(element("p", "sheet-question", `${step.question.ask} ________`));
      parts.push(block);
      answers.push(element("p", "", `${number}. ${step.question.answer}: ${step.question.why}`));
    });
    parts.push(...answers);
  } else {
    lesson.steps.forEach((step, index) => {
      const block = element("section", "sheet-step");
      block.append(element("h3", "", `Step ${index + 1} of ${lesson.steps.length}: main.cpp line ${step.lit.join(", ")}`),
                   statement(step), table(step, false), element("p", "", step.said));
      parts.push(block);
    });
  }
  sheet.replaceChildren(...parts);
}

function fill(view, lines) {
  view.replaceChildren(...lines.map((text, index) => numbered(index + 1, text)));
}

function refuse(problem) {
  $("explanation").textContent = `This page cannot step through this program: ${problem}.`;
  $("explanation").className = "problem";
  for (const id of ["previous", "next", "guess-mode"]) $(id).disabled = true;
  fill($("report"), written);
  document.body.dataset.state = "unreadable";
}

function start() {
  fill($("source"), source);
  lesson = makeLesson();
  if (lesson.problem) {
    const problem = lesson.problem;
    lesson = null;
    return refuse(problem);
  }
  lesson.pastTheEnd = lesson.steps.some((step) => step.snapshot.pointer !== undefined && elementAt(step.snapshot, step.snapshot.pointer) === null);
  reserveHeights();
  addEventListener("resize", () => { reserveHeights(); show(current); });
  $("previous").addEventListener("click", () => show(current - 1));
  $("next").addEventListener("click", () => show(current + 1));
  $("guess-mode").addEventListener("click", () => setGuessing(!guessing, current));
  $("projector").addEventListener("click", () => { setView(!views.large, views.embed); show(current); });
  $("print").addEventListener("click", () => print());
  // Written only for the printer: until then no answer is in the page.
  addEventListener("beforeprint", writeWorksheet);
  addEventListener("afterprint", () => $("worksheet").replaceChildren());
  for (const type of ["keydown", "pointerdown"]) addEventListener(type, () => { used = true; }, { capture: true });
  $("guess").addEventListener("submit", (event) => { event.preventDefault(); answer($("answer").value); });
  addEventListener("hashchange", fromAddress);
  document.addEventListener("keydown", (event) => {
    // Keys typed into the answer are the answer's; Up and Down scroll the page as ever.
    if (event.altKey || event.ctrlKey || event.metaKey || event.target.tagName === "INPUT") return;
    // Page Down and Page Up are what a presenter's clicker sends: they step on a projector or in
    // a frame, and scroll the page as ever elsewhere.
    const moves = { ArrowRight: 1, ArrowLeft: -1, ...(views.large || views.embed ? { PageDown: 1, PageUp: -1 } : {}) };
    if (event.key in moves) {
      if (moves[event.key] > 0 && $("next").disabled) return event.preventDefault();
      show(current + moves[event.key]);
    } else if (event.key === "Home") show(0);
    else if (event.key === "End") {
      // In guess mode End stops at the next question, so that it gives no answer away.
      let last = current;
      while (last < lesson.steps.length - 1 && !pendingQuestion(lesson.steps[last])) ++last;
      show(last);
    }
    else return;
    event.preventDefault();
  });
  fromAddress();
  document.body.dataset.state = "ready";
  performance.mark("ready");
}

var Module = {
  print: (text) => written.push(text),
  printErr: (text) => programErrors.push(text),
  sawStatement,
  postRun: [start],
};
