# Compiles the Free Pascal unit of the report routines for the differential
# tests. A failure must not break the build: the tests report it with the
# compiler's log.
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${FPC} -Mdelphi -Sh -O- -v0 -FU${OUT} ${SRC}
  OUTPUT_FILE ${OUT}/tmstub.log
  ERROR_FILE ${OUT}/tmstub.log
  RESULT_VARIABLE result)
file(TOUCH ${OUT}/tmstub.stamp)
