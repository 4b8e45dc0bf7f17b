# `orvane assist` on a project whose layer shows a PNG sequence and carries Quadfit: the command
# picked by its menu text (the footage stabilised), the footage read relative to the project and written relative to the
# output, Quadfit's missing corners left out at their defaults; then the refusals (an unknown
# command, missing footage, an unknown effect, a rate of 0), each with status 2 and nothing written.
file(REMOVE_RECURSE ${OUTDIR})
file(MAKE_DIRECTORY ${OUTDIR}/sub)
set(out ${OUTDIR}/sub/out.json)
execute_process(COMMAND ${RUN} ${ORVANE} assist Latchpoint ${IN} --out ${out} --plugins ${PLUGINS}
                        --command "Steadypoint..." --window Stabilize --window Apply
                RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "orvane assist failed (${status}): ${stdout}${err}")
endif()
file(READ ${out} text)
get_filename_component(data ${IN} DIRECTORY)
file(RELATIVE_PATH footage ${OUTDIR}/sub ${data}/plate/%04d.png)
foreach(want "\"footage\":\"${footage}\"" "\"fps\":30" "\"match\":\"VORN Quadfit\"" "\"resolution\":\\[2,2\\]"
             "\"out\":\\[1,15\\]" "\"index\":64,\"name\":\"Upper Left\"")
  if(NOT text MATCHES "${want}")
    message(FATAL_ERROR "${out} lacks ${want}:\n${text}")
  endif()
endforeach()
# The corners still at their defaults are made again by the reader, not written.
if(text MATCHES "\"index\":6[567]")
  message(FATAL_ERROR "${out} holds a corner at its default:\n${text}")
endif()

# The refused projects sit beside a copy of the footage in the output folder.
file(COPY ${data}/plate DESTINATION ${OUTDIR})
function(refused name edit from to message)
  file(READ ${IN} project)
  string(REPLACE "${from}" "${to}" project "${project}")
  file(WRITE ${OUTDIR}/${name}.json "${project}")
  execute_process(COMMAND ${RUN} ${ORVANE} assist Latchpoint ${OUTDIR}/${name}.json --out ${OUTDIR}/${name}-out.json
                          --plugins ${PLUGINS} ${edit}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "${message}" OR EXISTS ${OUTDIR}/${name}-out.json)
    message(FATAL_ERROR "${name}: not refused as expected (${status}): ${err}")
  endif()
endfunction()
refused(command "--command=Track" "" "" "no menu command \"Track\" \\(it has \"Latchpoint...\", \"Steadypoint...\"\\)")
refused(footage "" "plate/%04d" "no-plate/%04d" "layers\\[0\\].source.footage: .*no-plate")
refused(match "" "VORN Quadfit" "VORN Squarefit" "layers\\[0\\].effects\\[0\\].match: no installed effect \"VORN Squarefit\"")
refused(rate "" "\"fps\": 30" "\"fps\": 0" "layers\\[0\\].source.fps: the rate must be above 0")
