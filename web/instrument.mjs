// Makes the page's copy of main.cpp: the same program, with a call after each statement of main
// that hands the page the addresses of the array, the pointer, the reference and the numbers in
// scope, so that the page reads the program's memory between statements, as a debugger would.
// What the program declares and what each statement does comes from the compiler's own syntax
// tree (clang's JSON dump), not from the text: the page learns the array's element type, which
// statements store through the reference or move the pointer, and how each output statement is
// put together. Nothing is added on a line of its own: every line keeps its number.
//
// Usage: node instrument.mjs COMPILER MAIN.cpp WATCHED.cpp FACTS.json
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";

const [compiler, sourcePath, watchedPath, factsPath] = process.argv.slice(2);
const source = readFileSync(sourcePath, "utf8");

// clang prints one JSON object per declaration whose name holds the filter, one after another.
const dump = execFileSync(compiler, ["-std=c++17", "-fsyntax-only", "-Xclang", "-ast-dump=json",
                                     "-Xclang", "-ast-dump-filter=main", sourcePath],
                          { encoding: "utf8", maxBuffer: 1 << 30 });
const declarations = JSON.parse(`[${dump.trim().replace(/\n}\n{/g, "\n},\n{")}]`);
const main = declarations.find((node) => node.kind === "FunctionDecl" && node.name === "main"
                                         && node.inner?.some((inner) => inner.kind === "CompoundStmt"));
if (!main) throw new Error(`${sourcePath}: the compiler shows no main with a body`);

// Offsets into main.cpp; a statement written by a macro counts where the macro is used.
const at = (location) => (location.expansionLoc || location).offset;
const lineOf = (offset) => source.slice(0, offset).split("\n").length;
const begin = (node) => at(node.range.begin);
const end = (node) => {
  const last = node.range.end.expansionLoc || node.range.end;
  return last.offset + last.tokLen;
};
const strip = (node) => {
  while (node && ["ImplicitCastExpr", "ParenExpr", "ExprWithCleanups", "MaterializeTemporaryExpr",
                  "CXXFunctionalCastExpr", "CStyleCastExpr", "CXXStaticCastExpr", "CXXReinterpretCastExpr",
                  "CXXConstCastExpr", "ConstantExpr"].includes(node.kind)
         && node.inner?.length === 1) {
    node = node.inner[0];
  }
  return node;
};
const typeOf = (node) => node.type?.desugaredQualType || node.type?.qualType || "";

// The variables the page draws: the first array, reference and pointer that main declares, and
// every number it declares, each with what it points at or names.
const variables = [];
function declared(node) {
  for (const inner of node.inner || []) {
    if (inner.kind === "VarDecl" && inner.name) {
      const type = typeOf(inner);
      const array = /^(.+?) ?\[(\d+)\]$/.exec(type);
      let kind = "other";
      if (array) kind = "array";
      else if (/&$/.test(type)) kind = "reference";
      else if (/\*$/.test(type) && !/\(/.test(type)) kind = "pointer";
      else if (/^(const )?(bool|char|signed char|unsigned char|short|unsigned short|int|unsigned int|long|unsigned long|long long|unsigned long long|float|double)$/.test(type)) kind = "number";
      variables.push({ name: inner.name, id: inner.id, kind, type, line: lineOf(begin(inner)),
                       element: array ? array[1] : type.replace(/^const /, "").replace(/ ?[&*]$/, "").replace(/^const /, ""),
                       length: array ? Number(array[2]) : undefined });
    }
  }
}
const first = (kind) => variables.find((variable) => variable.kind === kind);

// What an expression printed by the report is, in the page's terms, where the page can tell it
// from memory; its source text in any case.
function meaning(node) {
  const text = source.slice(begin(node), end(node));
  const plain = strip(node);
  const refersTo = (inner) => strip(inner)?.kind === "DeclRefExpr" ? strip(inner).referencedDecl?.name : undefined;
  let what = { kind: "other" };
  if (plain.kind === "DeclRefExpr") {
    what = { kind: "variable", name: plain.referencedDecl?.name };
  } else if (plain.kind === "UnaryOperator" && plain.opcode === "*" && refersTo(plain.inner[0])) {
    what = { kind: "pointee", name: refersTo(plain.inner[0]) };
  } else if (plain.kind === "ArraySubscriptExpr" && refersTo(plain.inner[0])) {
    const index = strip(plain.inner[1]);
    what = { kind: "element", name: refersTo(plain.inner[0]),
             index: index.kind === "IntegerLiteral" ? Number(index.value) : refersTo(index) };
  } else if (plain.kind === "UnaryOperator" && plain.opcode === "&" && strip(plain.inner[0]).kind === "ArraySubscriptExpr") {
    const subscript = strip(plain.inner[0]);
    const index = strip(subscript.inner[1]);
    what = { kind: "address", name: refersTo(subscript.inner[0]),
             index: index.kind === "IntegerLiteral" ? Number(index.value) : refersTo(index) };
  }
  return { ...what, text };
}

// An output statement's pieces, in order: the texts it writes, the expressions whose values it
// writes, and each line end. Only a chain of << that starts at std::cout counts.
function pieces(node) {
  const plain = strip(node);
  if (plain?.kind === "DeclRefExpr" && plain.referencedDecl?.name === "cout") return [];
  if (plain?.kind !== "CXXOperatorCallExpr" || plain.inner?.length !== 3) return null;
  const operator = strip(plain.inner[0]);
  if (operator?.referencedDecl?.name !== "operator<<") return null;
  const before = pieces(plain.inner[1]);
  if (!before) return null;
  const written = strip(plain.inner[2]);
  const name = written.kind === "DeclRefExpr" || written.kind === "UnaryOperator" && written.opcode === "&"
    ? strip(written.kind === "DeclRefExpr" ? written : written.inner[0]).referencedDecl?.name : undefined;
  if (name === "endl") return [...before, { end: true }];
  if (written.kind === "StringLiteral") {
    // The literal as C++ spells it; the escapes JSON shares with C++ are all the report uses.
    try {
      return [...before, { text: JSON.parse(written.value) }];
    } catch {
      return [...before, { kind: "other", text: written.value }];
    }
  }
  return [...before, meaning(plain.inner[2])];
}

// What a statement changes, by what it does: an assignment or increment whose target is the
// reference, the array's element, or the pointer.
function changes(node) {
  const plain = strip(node);
  const target = (inner) => strip(inner)?.kind === "DeclRefExpr" ? strip(inner).referencedDecl?.name : undefined;
  if (["BinaryOperator", "CompoundAssignOperator"].includes(plain?.kind) && /=$/.test(plain.opcode)
      && !["==", "!=", "<=", ">="].includes(plain.opcode)) {
    const assigned = strip(plain.inner[0]);
    const change = { assigns: target(assigned) || (assigned.kind === "ArraySubscriptExpr" ? target(assigned.inner[0]) : undefined) };
    // The difference of two pointers, which counts elements: the lesson of the table.
    const value = strip(plain.inner[1]);
    if (value?.kind === "BinaryOperator" && value.opcode === "-" && value.inner.every((side) => /\*$/.test(typeOf(side)))) {
      change.difference = { left: meaning(value.inner[0]), right: meaning(value.inner[1]) };
    }
    return change;
  }
  if (plain?.kind === "UnaryOperator" && ["++", "--"].includes(plain.opcode)) return { assigns: target(plain.inner[0]) };
  return {};
}

// The statements of main, each with the text added after it (in `insertions`, by offset).
const statements = [];
const insertions = [];
const kindsSeen = ["array", "reference", "pointer"];
function walk(block, inScope) {
  const scope = [...inScope];
  for (const statement of block.inner || []) visit(statement, scope);
}
function visit(statement, scope) {
  if (statement.kind === "CompoundStmt") return walk(statement, scope);
  if (statement.kind === "ForStmt") {
    const known = variables.length;
    if (statement.inner[0]?.kind === "DeclStmt") declared(statement.inner[0]);
    return body(statement.inner[statement.inner.length - 1], [...scope, ...variables.slice(known)]);
  }
  if (statement.kind === "WhileStmt" || statement.kind === "DoStmt") {
    return body(statement.kind === "DoStmt" ? statement.inner[0] : statement.inner[statement.inner.length - 1], scope);
  }
  if (statement.kind === "IfStmt") {
    const branches = statement.inner.slice(-(statement.hasElse ? 2 : 1));
    for (const branch of branches) body(branch, scope);
    return;
  }
  if (statement.kind === "DeclStmt") {
    const known = variables.length;
    declared(statement);
    scope.push(...variables.slice(known));
  }
  if (["ReturnStmt", "BreakStmt", "ContinueStmt", "GotoStmt", "SwitchStmt", "NullStmt", "LabelStmt"].includes(statement.kind)) return;
  record(statement, scope);
}
// A loop's or a branch's body: a lone statement is put in braces with its call.
function body(statement, scope) {
  if (!statement || statement.kind === "NullStmt") return;
  if (["CompoundStmt", "ForStmt", "WhileStmt", "DoStmt", "IfStmt"].includes(statement.kind)) return visit(statement, scope);
  const opened = insertions.length;
  visit(statement, scope);
  if (insertions.length > opened) {
    insertions.push({ offset: begin(statement), text: "{ " });
    insertions[opened].text += " }";
  }
}
function record(statement, scope) {
  // The end of the statement: its own semicolon, or the first one after its last token.
  let after = end(statement);
  if (source[after - 1] !== ";") {
    const rest = source.slice(after);
    const semicolon = /^(\s|\/\/[^\n]*\n|\/\*[\s\S]*?\*\/)*;/.exec(rest);
    if (!semicolon) return;
    after += semicolon[0].length;
  }
  const watched = kindsSeen.map(first).filter(Boolean);
  const array = first("array");
  if (!array || !scope.includes(array)) return;
  const seen = [...watched.filter((variable) => scope.includes(variable)),
                ...scope.filter((variable) => variable.kind === "number")];
  const id = statements.length;
  const firstLine = lineOf(begin(statement)), lastLine = lineOf(after - 1);
  statements.push({ lines: Array.from({ length: lastLine - firstLine + 1 }, (_, offset) => firstLine + offset),
                    seen: seen.map((variable) => variable.name), output: pieces(statement) || undefined,
                    ...changes(statement) });
  const addresses = seen.map((variable) => `&${variable.name}`).join(", ");
  insertions.push({ offset: after, text: ` { const void* const pointerDemoSeen[] = {${addresses}}; `
                    + `pointerDemoSaw(${id}, pointerDemoSeen, sizeof ${array.name}, sizeof ${array.name}[0]); }` });
}
walk(main.inner.find((inner) => inner.kind === "CompoundStmt"), []);

// The declaration of the call goes before main, on main's own line.
insertions.push({ offset: begin(main), text: 'extern "C" void pointerDemoSaw(int, const void* const*, unsigned long, unsigned long); ' });
let watched = source;
for (const { offset, text } of [...insertions].sort((a, b) => b.offset - a.offset)) {
  watched = watched.slice(0, offset) + text + watched.slice(offset);
}
writeFileSync(watchedPath, watched);

const variable = (kind) => {
  const found = first(kind);
  return found ? { name: found.name, type: found.type, element: found.element, length: found.length, line: found.line } : null;
};
writeFileSync(factsPath, JSON.stringify({
  array: variable("array"), reference: variable("reference"), pointer: variable("pointer"),
  numbers: variables.filter((found) => found.kind === "number").map((found) => ({ name: found.name, type: found.element })),
  statements,
}));
