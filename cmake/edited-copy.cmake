# pointer_demo_edited_copy(OUTPUT WHAT TEXT REPLACEMENT [TEXT REPLACEMENT...]) writes OUTPUT, a
# copy of src/main.cpp with each TEXT replaced, as a teacher would edit it, for the tour's and the
# page's tests. It stops the configure, naming WHAT, where main.cpp no longer holds a TEXT, and
# writes OUTPUT only when it differs, so that configuring again rebuilds nothing.
function(pointer_demo_edited_copy output what)
  set(main_cpp ${PROJECT_SOURCE_DIR}/src/main.cpp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${main_cpp})
  file(READ ${main_cpp} edited)
  set(edits ${ARGN})
  while(edits)
    list(POP_FRONT edits from to)
    string(FIND "${edited}" "${from}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "main.cpp no longer holds \"${from}\", which ${what} changes")
    endif()
    string(REPLACE "${from}" "${to}" edited "${edited}")
  endwhile()
  file(WRITE ${output}.new "${edited}")
  configure_file(${output}.new ${output} COPYONLY)
endfunction()
