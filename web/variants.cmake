# Edits a teacher makes to main.cpp, each built into a page of its own and checked in the browser
# (web/CMakeLists.txt, check_page.cmake): the page must follow each edited program truthfully, or
# say in one sentence what it cannot follow. For each variant: the texts of main.cpp to replace,
# each followed by what replaces it; and what the page must show (regular expressions, each of
# which must match the page check's transcript). Unless it expects a refusal, every variant must
# also step through with no disagreement between the report and memory.
set(page_variants values store-times-ten six-elements long long-long reference-third walk-by-two long-double)

set(variant_values_edits "{1, 2, 3, 4, 5}" "{10, 20, 30, 40, 50}")
set(variant_values_expect
    "\nstep 1 line-1: [^\n]* values 10,20,30,40,50 "
    "\nstep 4 store-1: [^\n]* values 0,20,30,40,50 [^\n]* changed 0 "
    "buffer\\[1\\], which holds 20"
    "guess asks: What will line 1 show for buffer\\[0\\]\\?")

set(variant_store-times-ten_edits "firstElement = step" "firstElement = step * 10")
set(variant_store-times-ten_expect
    "\nstep 8 store-2: lit 21 values 10,2,3,4,5 [^\n]* changed 0 "
    "buffer\\[0\\] changed from 0 to 10"
    "\nstep 9 line-5: [^\n]*\n  said: Line 5: buffer\\[0\\] holds 10")

set(variant_six-elements_edits "int buffer[5] = {1, 2, 3, 4, 5}" "int buffer[6] = {1, 2, 3, 4, 5, 6}" "index <= 4"
                               "index <= 5")
set(variant_six-elements_expect
    "\nstep 1 line-1: [^\n]* values 1,2,3,4,5,6 "
    "\nstep 27 line-19: [^\n]* values 3,2,3,4,5,6 "
    "buffer\\[5\\] holds 6 at 0x")

# 4 bytes in WebAssembly, as an int: the page must still say long.
set(variant_long_edits "int buffer[5]" "long buffer[5]" "int& firstElement" "long& firstElement" "int* cursor"
                       "long* cursor")
set(variant_long_expect
    "5 longs of 4 bytes each"
    "reads the long that cursor points at")

# The last value needs more than 32 bits, so that reading the elements' low halves fails.
set(variant_long-long_edits "int buffer[5] = {1, 2, 3, 4, 5}" "long long buffer[5] = {1, 2, 3, 4, 5000000000}"
                            "int& firstElement" "long long& firstElement" "int* cursor" "long long* cursor")
set(variant_long-long_expect
    "\nstep 1 line-1: [^\n]* values 1,2,3,4,5000000000 "
    "5 long longs of 8 bytes each"
    "moved cursor up 1 element \\(8 bytes\\)"
    "reads the long long that cursor points at"
    "the two lie 8 bytes apart")

set(variant_reference-third_edits "int& firstElement = buffer[0]" "int& firstElement = buffer[2]")
set(variant_reference-third_expect
    "\nstep 4 store-1: lit 21 values 1,2,0,4,5 [^\n]* changed 2 "
    "through firstElement, another name for buffer\\[2\\]: buffer\\[2\\] changed from 3 to 0"
    "firstElement is another name for buffer\\[2\\]\\.")

set(variant_walk-by-two_edits "++cursor" "cursor += 2" "step <= 3" "step <= 1")
set(variant_walk-by-two_expect
    "\nstep 2 move-1: lit 19 [^\n]* cursor 2 arrow 2 "
    "moved cursor up 2 elements \\(8 bytes\\), from buffer\\[0\\] to buffer\\[2\\]"
    "\nstep 6 move-2: lit 19 [^\n]* cursor 4 arrow 4 ")

set(variant_long-double_edits "int buffer[5]" "long double buffer[5]" "int& firstElement" "long double& firstElement"
                              "int* cursor" "long double* cursor")
set(variant_long-double_expect
    "page state: unreadable"
    "page said: This page cannot step through this program: buffer's elements are long doubles of 16 bytes, and this page reads numbers of 1, 2, 4 or 8 bytes\\."
    "buttons disabled: true,true,true")
