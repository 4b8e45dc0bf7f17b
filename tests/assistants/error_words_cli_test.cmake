# What a failed run says is true and in words. Projects are made from the test data with one value
# changed; each case runs `orvane assist`, expects status 2, its message, and nothing written.
function(project from out)  # the remaining arguments: JSON member paths and values, in pairs
  file(READ ${DATA}/${from} json)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs path value)
    string(REPLACE "." ";" members "${path}")
    string(JSON json SET "${json}" ${members} "${value}")
  endwhile()
  file(WRITE ${OUTDIR}/${out} "${json}")
endfunction()

function(expect_refused module project match)
  file(REMOVE ${OUTDIR}/out.json)
  execute_process(COMMAND ${RUN} ${ORVANE} assist ${module} ${OUTDIR}/${project} --out ${OUTDIR}/out.json
                          --plugins ${PLUGINS} ${ARGN}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "${match}" OR EXISTS ${OUTDIR}/out.json)
    message(FATAL_ERROR "${module} on ${project} ${ARGN}: expected status 2 and \"${match}\" (${status}): ${err}")
  endif()
  if(err MATCHES "was not answered|with error -?[0-9]")
    message(FATAL_ERROR "${module} on ${project} ${ARGN}: an untrue or bare message: ${err}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${OUTDIR})
# Kinescript's OK that fails without Errors text, and an out-of-range value no answer typed.
project(kinescript-project.json long.json compositions.0.duration "[3280, 1]")
project(kinescript-project.json rate100.json compositions.0.frameDuration "[1, 100]")
expect_refused(Kinescript long.json
               "stayed open after OK: the module's work failed without a message \\(the host had answered it: a stream holds at most 32767 keys\\)"
               --file ${DATA}/orbit.KS --dialog 20=1 --ok)
# (The programs go in answer files: their semicolons would split a CMake list.)
project(kinescript-project.json scale0.json compositions.0.name "\"comp\"")
file(WRITE ${OUTDIR}/scale0.answers "3=value(1,3) = comp_to_layer(1, {10, 10});\nok\n")
expect_refused(Kinescript scale0.json
               "stayed open after OK: the module's work failed without a message \\(the host had answered it: the layer's scale is 0"
               --answers ${OUTDIR}/scale0.answers)
file(WRITE ${OUTDIR}/rate100.answers "3=x = ;\nok\n")
expect_refused(Kinescript rate100.json
               "holds the dialog's own value \"100\", outside its 0.1 to 99; give it with --dialog 17=VALUE\\)"
               --answers ${OUTDIR}/rate100.answers)

# A time no key of the stream can hold, from a stretch the project reader takes.
project(sketch-project.json sketch-stretch.json compositions.0.layers.0.stretch "[1, 2147483647]")
expect_refused(Gesturepath sketch-stretch.json "failed: the time .* s is past the key times a stream of 600 units a second holds \\(error -50\\)" --mouse ${DATA}/sketch-mouse.txt --ok)

# The finest key time scale the reader takes, with key times near the end of what it holds: the
# keys the assistants add there are taken (no refusal of a time that fits).
function(expect_taken module project)
  file(REMOVE ${OUTDIR}/out.json)
  execute_process(COMMAND ${RUN} ${ORVANE} assist ${module} ${OUTDIR}/${project} --out ${OUTDIR}/out.json
                          --plugins ${PLUGINS} ${ARGN}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT EXISTS ${OUTDIR}/out.json)
    message(FATAL_ERROR "${module} on ${project} ${ARGN}: expected it to be written (${status}): ${err}")
  endif()
endfunction()
# Key times multiplied by `factor`, in a stream of 4294967295 units a second.
function(finest_scale from out factor)
  file(READ ${DATA}/${from} json)
  string(JSON keys LENGTH "${json}" compositions 0 layers 0 streams 1 keys)
  set(pairs compositions.0.layers.0.streams.1.keyTimeScale 4294967295)
  math(EXPR last "${keys} - 1")
  foreach(k RANGE ${last})
    string(JSON time GET "${json}" compositions 0 layers 0 streams 1 keys ${k} time)
    math(EXPR time "${time} * ${factor}")
    list(APPEND pairs compositions.0.layers.0.streams.1.keys.${k}.time ${time})
  endforeach()
  project(${from} ${out} ${pairs})
endfunction()
finest_scale(smooth-project.json smooth-scale.json 1000000)
expect_taken(Zezududi smooth-scale.json --dialog 3=2 --ok)
finest_scale(wiggle-project.json wiggle-scale.json 1000000)
expect_taken(Rozidad wiggle-scale.json --seed 7 --dialog 15=2 --ok)
