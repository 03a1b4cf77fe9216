# cmake -DPROGRAM=<file> -P NeedsNoWidgets.cmake: fails when the program's
# dynamic section names Qt Widgets among the libraries it needs. The
# programs checked so are linked with every library of their link line
# kept (--no-as-needed), so their NEEDED entries are their link line's
# shared libraries, not only those a symbol was taken from.
if(NOT PROGRAM OR NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "No program to read: '${PROGRAM}'")
endif()
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} --dynamic --wide "${PROGRAM}"
  OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
set(needed "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[([^]]*)\\]$" "\\1" library "${entry}")
  list(APPEND needed ${library})
endforeach()
# A program without Qt Core among them was not read as it should be: the
# check would pass for nothing.
if(NOT needed MATCHES "libQt6Core\\.so")
  message(FATAL_ERROR "${PROGRAM}: no Qt Core among its libraries (${needed}): not a program this check reads")
endif()
if(needed MATCHES "libQt6Widgets\\.so")
  message(FATAL_ERROR "${PROGRAM} links Qt Widgets: ${needed}")
endif()
message(STATUS "${PROGRAM}: ${needed}")
