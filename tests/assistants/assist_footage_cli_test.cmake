# `orvane assist` on a project whose layer shows a PNG sequence and carries Quadfit: the command
# picked by its menu text (the footage stabilised), the footage read relative to the project and written relative to the
# output in the compact form (Quadfit's corners left at their defaults are not written); then the refusals (an unknown
# command, missing footage, an unknown effect, a rate of 0 or none for a sequence), each with status
# 2 and nothing written; footage in a folder whose name is not UTF-8;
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
# A long --command is quoted cut short, with its length.
string(REPEAT "x" 1000 long)
string(REPEAT "x" 60 cut)
refused(long-command "--command=${long}" "" "" "no menu command \"${cut}\\.\\.\\.\" \\(1000 bytes\\) \\(it has")
refused(footage "" "plate/%04d" "no-plate/%04d" "layers\\[0\\].source.footage: .*no-plate")
refused(match "" "VORN Quadfit" "VORN Squarefit" "layers\\[0\\].effects\\[0\\].match: no installed effect \"VORN Squarefit\"")
refused(rate "" "\"fps\": 30" "\"fps\": 0" "layers\\[0\\].source.fps: the rate must be above 0")
# A sequence without its rate: assist has no --fps, so the project's own key is what to give.
refused(no-rate "" ", \"fps\": 30" ""
        "layers\\[0\\].source.footage: \"[^\n]*plate/%04d.png\" is a PNG sequence: give its rate as \"fps\" beside \"footage\"; nothing was written\n$")

# Footage in a folder whose name is not UTF-8: from a result in another folder its path cannot be
# JSON text, so it is refused before the run, naming the path; in the folder itself it is
# written, relative and readable.
string(ASCII 255 notUtf8)
set(odd ${OUTDIR}/odd${notUtf8}dir)
file(MAKE_DIRECTORY ${odd})
file(COPY ${data}/plate ${IN} DESTINATION ${odd})
execute_process(COMMAND ${RUN} ${ORVANE} assist Latchpoint ${odd}/footage-project.json --out ${OUTDIR}/odd-out.json
                        --plugins ${PLUGINS} --command "Steadypoint..." --window Stabilize --window Apply
                RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE err)
if(NOT status EQUAL 2 OR EXISTS ${OUTDIR}/odd-out.json OR err MATCHES "json\\.exception|Stabilize"
   OR NOT err MATCHES "${OUTDIR}/odd-out.json: project.compositions\\[0\\].layers\\[0\\].source.footage: \"odd\\\\xFFdir/plate/%04d.png\" is not UTF-8 text, as a project file must be; nothing was written\n$")
  message(FATAL_ERROR "footage in a folder not named in UTF-8: not refused as expected (${status}): ${stdout}${err}")
endif()
execute_process(COMMAND ${RUN} ${ORVANE} assist Latchpoint ${odd}/footage-project.json --out ${odd}/out.json
                        --plugins ${PLUGINS} --command "Steadypoint..." --window Stabilize --window Apply
                RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE err)
file(READ ${odd}/out.json text)
if(NOT status EQUAL 0 OR NOT text MATCHES "\"footage\":\"plate/%04d.png\"")
  message(FATAL_ERROR "footage in a folder not named in UTF-8, written beside it (${status}): ${err}\n${text}")
endif()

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
