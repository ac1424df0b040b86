# cmake -DINPUT=FILE -DOUTPUT=FILE.gz -P compress.cmake
# gzip -9n, as Debian wants manual pages and changelogs: best compression and
# no name or time stamp in the header, so equal input gives an equal file.
# The result is written beside OUTPUT and renamed over it when complete.
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9nc ${INPUT}
                OUTPUT_FILE ${OUTPUT}.part
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "Cannot compress ${INPUT}: gzip ended with ${status}.")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
