# `orvane assist MODULE IN --out OUT ARGS...` writes the expected project; with REFUSE_ARGS instead
# it is refused with status 2, a message matching REFUSE_MATCH, and nothing written.
if(DEFINED REFUSE_ARGS)
  file(REMOVE ${OUT})
  separate_arguments(refuse UNIX_COMMAND "${REFUSE_ARGS}")
  execute_process(COMMAND ${RUN} ${ORVANE} assist ${MODULE} ${IN} --out ${OUT} --plugins ${PLUGINS} ${refuse}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "${REFUSE_MATCH}" OR EXISTS ${OUT})
    message(FATAL_ERROR "not refused as expected (${status}): ${err}")
  endif()
endif()
file(REMOVE ${OUT})
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${RUN} ${ORVANE} assist ${MODULE} ${IN} --out ${OUT} --plugins ${PLUGINS} ${args}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "orvane assist failed (${status}): ${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "${OUT} differs from ${EXPECTED}")
endif()
