# `orvane assist` on a project whose layer shows a PNG sequence and carries Quadfit: the command
# picked by its menu text (the footage stabilised), the footage read relative to the project and written relative to the
# output in the compact form (Quadfit's corners left at their defaults are not written); then the refusals (an unknown
# command, missing footage, an unknown effect, a rate of 0), each with status 2 and nothing written;
# and a frame the run cannot use (a damaged one, one of another size), which ends the command at
# that frame: status 2, the frame's file and what is wrong with it said once, nothing written.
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
             "\"out\":\\[1,15\\]")
  if(NOT text MATCHES "${want}")
    message(FATAL_ERROR "${out} lacks ${want}:\n${text}")
  endif()
endforeach()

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

# The layer's last frame (1) damaged (cut to the PNG signature), or of another size (a larger
# plate's frame): the run stops at it, the Apply after it is not done, and the closing line names the step, the
# frame and its file with the reader's reason, once (the alert that only shows it is not printed).
foreach(name damaged larger)
  file(REMOVE_RECURSE ${OUTDIR}/${name})
  file(COPY ${data}/plate ${IN} DESTINATION ${OUTDIR}/${name})
endforeach()
# The PNG signature and nothing after it: a frame cut short.
string(ASCII 137 80 78 71 13 10 26 10 signature)
file(WRITE ${OUTDIR}/damaged/plate/0001.png "${signature}")
file(COPY_FILE ${data}/track-plate/0000.png ${OUTDIR}/larger/plate/0001.png)
function(bad_frame name reason)
  execute_process(COMMAND ${RUN} ${ORVANE} assist Latchpoint ${OUTDIR}/${name}/footage-project.json
                          --out ${OUTDIR}/${name}-out.json --plugins ${PLUGINS} --command "Steadypoint..."
                          --window Stabilize --window Apply
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  set(want "Latchpoint: --window \"Stabilize\": frame 1 of the footage \\(from 0\\): [^\n]*${name}/plate/0001\\.png: ${reason}; nothing was written\n$")
  string(REGEX MATCHALL "0001\\.png" named "${err}")
  list(LENGTH named times)
  if(NOT status EQUAL 2 OR NOT err MATCHES "${want}" OR NOT times EQUAL 1 OR err MATCHES "alert|warning"
     OR EXISTS ${OUTDIR}/${name}-out.json)
    message(FATAL_ERROR "${name}: not refused at the frame as expected (${status}): ${err}")
  endif()
endfunction()
bad_frame(damaged "(damaged PNG|cannot read the PNG)[^\n]*")
bad_frame(larger "160 x 120 pixels, where the sequence's first frame has 8 x 6")
