# Runs `orvane assist Zoomcurve IN --out OUT` and compares OUT with EXPECTED; then checks that a
# project the command is not enabled for is refused with status 2 and nothing written.
file(REMOVE ${OUT})
execute_process(COMMAND ${RUN} ${ORVANE} assist Zoomcurve ${IN} --out ${OUT} --plugins ${PLUGINS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "orvane assist failed (${status}): ${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "${OUT} differs from ${EXPECTED}")
endif()

# The same project without an active layer: refused, nothing written.
file(READ ${IN} text)
string(REGEX REPLACE "\"active\": {[^}]*}" "\"active\": {\"composition\": 0, \"layer\": -1}" text "${text}")
file(WRITE ${OUT}.inactive.json "${text}")
file(REMOVE ${OUT}.refused.json)
execute_process(COMMAND ${RUN} ${ORVANE} assist Zoomcurve ${OUT}.inactive.json --out ${OUT}.refused.json
                        --plugins ${PLUGINS}
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR NOT err MATCHES "is not enabled for this project" OR EXISTS ${OUT}.refused.json)
  message(FATAL_ERROR "not refused as expected (${status}): ${err}")
endif()
