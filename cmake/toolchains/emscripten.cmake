# Emscripten, Debian's or an emsdk's: the program compiled to WebAssembly, run here under node.
execute_process(
  COMMAND em-config EMSCRIPTEN_ROOT
  OUTPUT_VARIABLE emscripten_root
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "emscripten is missing: install the Debian package emscripten")
endif()
include(${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)

# Debian's emscripten runs its JavaScript optimiser with the system's node, which finds Debian's
# acorn module only when NODE_PATH names the folder where Debian installs node modules.
if(EXISTS /usr/share/nodejs/acorn AND NOT "$ENV{NODE_PATH}" MATCHES "/usr/share/nodejs")
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()
