// The call that the page's copy of main.cpp makes after each statement: it passes the addresses
// of the variables in scope, which the page reads in the program's memory at that moment.
mergeInto(LibraryManager.library, {
  pointerDemoSaw: function (statement, seen, arrayBytes, elementBytes) {
    Module.sawStatement(statement, (count) => Array.from({ length: count }, (_, index) => HEAPU32[(seen >> 2) + index]),
                        arrayBytes, elementBytes, wasmMemory.buffer);
  },
});
