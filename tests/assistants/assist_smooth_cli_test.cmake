# `orvane assist Zezududi`: a dialog left unanswered is cancelled and refused with status 2 and
# nothing written; answered (tolerance 2, OK) it writes the expected smoothed project.
file(REMOVE ${OUT})
execute_process(COMMAND ${RUN} ${ORVANE} assist Zezududi ${IN} --out ${OUT} --plugins ${PLUGINS}
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT err MATCHES "was not answered and was cancelled" OR EXISTS ${OUT})
  message(FATAL_ERROR "an unanswered dialog was not refused as expected (${status}): ${err}")
endif()
file(WRITE ${OUT}.answers "# the tolerance field, then OK\n3=2\nok\n")
execute_process(COMMAND ${RUN} ${ORVANE} assist Zezududi ${IN} --out ${OUT} --plugins ${PLUGINS}
                        --answers ${OUT}.answers
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "orvane assist failed (${status}): ${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "${OUT} differs from ${EXPECTED}")
endif()
