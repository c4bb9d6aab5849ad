# pointer_demo_edited_copy(OUTPUT WHAT MADE TEXT REPLACEMENT [TEXT REPLACEMENT...]) writes OUTPUT,
# a copy of src/main.cpp with each TEXT replaced, as a teacher would edit it, for the tour's and
# the page's tests, and sets MADE. Where main.cpp no longer holds a TEXT (a teacher has edited it
# already), it says so, naming WHAT, and sets MADE false: the build of the edited program goes on.
# OUTPUT is written only when it differs, so that configuring again rebuilds nothing.
function(pointer_demo_edited_copy output what made)
  set(main_cpp ${PROJECT_SOURCE_DIR}/src/main.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${main_cpp})
  file(READ ${main_cpp} edited)
  set(edits ${ARGN})
  while(edits)
    list(POP_FRONT edits from to)
    string(FIND "${edited}" "${from}" found)
    if(found EQUAL -1)
      message(STATUS "pointer-demo: main.cpp no longer holds \"${from}\", which ${what} changes; "
                     "it is not built or tested")
      set(${made} FALSE PARENT_SCOPE)
      return()
    endif()
    string(REPLACE "${from}" "${to}" edited "${edited}")
  endwhile()
  file(WRITE ${output}.new "${edited}")
  configure_file(${output}.new ${output} COPYONLY)
  set(${made} TRUE PARENT_SCOPE)
endfunction()
