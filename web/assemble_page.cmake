# Puts the page's shell file together: the markup with its style sheet, its script, main.cpp and
# what the compiler said of it, each script value on one line, where no "<" can end the script.
#   cmake -DDIR=web -DSOURCE=main.cpp -DFACTS=facts.json -DOUTPUT=shell.html -P assemble_page.cmake
cmake_minimum_required(VERSION 3.18...3.31)

# A JavaScript string or JSON value that is safe inside <script>.
function(script_value text result)
  string(REPLACE "<" "\\u003c" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${SOURCE} source)
string(REPLACE "\\" "\\\\" source "${source}")
string(REPLACE "\"" "\\\"" source "${source}")
string(REPLACE "\t" "\\t" source "${source}")
string(REPLACE "\r" "\\r" source "${source}")
string(REPLACE "\n" "\\n" source "${source}")
script_value("\"${source}\"" source)
file(READ ${FACTS} facts)
string(STRIP "${facts}" facts)
script_value("${facts}" facts)

file(READ ${DIR}/page.html page)
file(READ ${DIR}/page.css style)
file(READ ${DIR}/page.js script)
string(REPLACE "@MAIN_CPP@" "${source}" script "${script}")
string(REPLACE "@FACTS@" "${facts}" script "${script}")
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
