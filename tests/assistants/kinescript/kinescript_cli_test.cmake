# Kinescript through the front end: the example program applied with row 2 on the second layer,
# and a program loaded from its file with Load... (item 20), each compared with the expected
# project; a failing program exits 2 with its messages and writes nothing; a program file too long
# to load is refused with an alert and the dialog stays open, taking no answer after the alert; a
# load left without a file is
# cancelled and changes nothing; points of a layer whose time is offset convert at its own time; a
# program file's error is on the line it names whatever ends its lines; a halt() is told with its line.
function(assist out)
  file(REMOVE ${out})
  execute_process(COMMAND ${RUN} ${ORVANE} assist Kinescript ${DATA}/kinescript-project.json --out ${out}
                          --plugins ${PLUGINS} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  set(status ${status} PARENT_SCOPE)
  set(stderr "${stderr}" PARENT_SCOPE)
endfunction()

function(expect_same out expected)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "orvane assist failed (${status}): ${stderr}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${out} ${expected} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${out} differs from ${expected}")
  endif()
endfunction()

assist(${OUTDIR}/copy.json --dialog 11=2 --ok)
expect_same(${OUTDIR}/copy.json ${DATA}/kinescript-copy-expected.json)
assist(${OUTDIR}/orbit.json --file ${DATA}/orbit.KS --dialog 20=1 --ok)
expect_same(${OUTDIR}/orbit.json ${DATA}/kinescript-orbit-expected.json)
# No file for Load...: the load is cancelled and OK applies the example as before.
assist(${OUTDIR}/cancelled.json --dialog 20=1 --dialog 11=2 --ok)
expect_same(${OUTDIR}/cancelled.json ${DATA}/kinescript-copy-expected.json)

# A syntax error on the second line: its message on standard error, status 2, nothing written.
# (Run directly: the program's semicolons would split a CMake list.)
file(REMOVE ${OUTDIR}/failed.json)
execute_process(COMMAND ${RUN} ${ORVANE} assist Kinescript ${DATA}/kinescript-project.json --out ${OUTDIR}/failed.json
                        --plugins ${PLUGINS} "--dialog=3=a = 1;\nb = = 2;" --ok
                RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
if(NOT status EQUAL 2 OR NOT stderr MATCHES "Syntax Error at line 2" OR EXISTS ${OUTDIR}/failed.json)
  message(FATAL_ERROR "a failing program was not refused as expected (${status}): ${stderr}")
endif()

# A layer that starts 0.5 s late and moves from (0, 0) to (100, 50) over 1 s of its own time:
# at 0.8 s its points convert at its 0.3 s. The print stops the run with its text, status 2.
function(expect_print program printed)
  execute_process(COMMAND ${RUN} ${ORVANE} assist Kinescript ${DATA}/layer-time-project.json
                          --out ${OUTDIR}/layer-time.json --plugins ${PLUGINS} "--dialog=3=${program}" --ok
                  RESULT_VARIABLE status ERROR_VARIABLE stderr)
  string(FIND "${stderr}" "print: line 1: ${printed}" at)
  if(NOT status EQUAL 2 OR at EQUAL -1)
    message(FATAL_ERROR "${program} did not print ${printed} (${status}): ${stderr}")
  endif()
endfunction()
expect_print("p = print(tmap(0.8, layer_to_comp(2, {0, 0})));" "{30, 15}")
expect_print("p = print(tmap(0.8, comp_to_layer(2, {30, 15})));" "{0, 0}")
expect_print("p = print(tmap(0.8, value(2, position)));" "{30, 15}")

# A program file longer than the program pane takes: an alert names its size and the limit, the
# dialog stays open with its text, and with the answers run out it is cancelled, the closing line
# saying so after the alert: status 2, nothing written.
string(REPEAT "a" 4097 long)
file(WRITE ${OUTDIR}/long.KS "${long}")
assist(${OUTDIR}/long.json --file ${OUTDIR}/long.KS --dialog 20=1)
if(NOT status EQUAL 2 OR NOT stderr MATCHES "alert: The program file holds 4097 bytes; the program text takes at most 4096\\.\n"
   OR NOT stderr MATCHES "was left open after the module's alert and was cancelled; nothing was written"
   OR stderr MATCHES "program failed" OR EXISTS ${OUTDIR}/long.json)
  message(FATAL_ERROR "a program file beyond the pane was not refused as expected (${status}): ${stderr}")
endif()

# An answer after the alert (Apply) is not taken: the command ends there, naming the alert's text,
# status 2, nothing written (the dialog's own program is not applied).
string(REPEAT "a" 4200 longer)
file(WRITE ${OUTDIR}/longer.KS "${longer}")
assist(${OUTDIR}/longer.json --file ${OUTDIR}/longer.KS --dialog 20=1 --ok)
if(NOT status EQUAL 2
   OR NOT stderr MATCHES "orvane assist: the dialog \"Kinescript\" took no answer after the module's alert \"The program file holds 4200 bytes; the program text takes at most 4096\\.\" and was cancelled \\(1 answer not taken\\); nothing was written\n$"
   OR EXISTS ${OUTDIR}/longer.json)
  message(FATAL_ERROR "an answer after the alert was taken (${status}): ${stderr}")
endif()

# The last run ended with status 2, standard error matching `pattern` and `out` not written.
function(expect_refused out pattern what)
  if(NOT status EQUAL 2 OR NOT stderr MATCHES "${pattern}" OR EXISTS ${out})
    message(FATAL_ERROR "${what} (${status}): ${stderr}")
  endif()
endfunction()

# A program file loaded with Load... names the line of its error whatever ends its lines (files
# written here end them in LF): the third line in each form.
foreach(form "LF;\n" "CR LF;\r\n" "CR;\r" "mixed;\r\n;\n;\r")
  list(GET form 0 name)
  list(SUBLIST form 1 -1 ends)
  list(LENGTH ends count)
  if(count EQUAL 1)
    set(ends "${ends};${ends};${ends}")
  endif()
  list(GET ends 0 end1)
  list(GET ends 1 end2)
  list(GET ends 2 end3)
  file(WRITE ${OUTDIR}/ends.KS "a = 1;${end1}b = 2;${end2}c = 1 / 0;${end3}")
  assist(${OUTDIR}/ends.json --file ${OUTDIR}/ends.KS --dialog 20=1 --ok)
  expect_refused(${OUTDIR}/ends.json "^line 3: Illegal divide by zero\n"
                 "a program file with ${name} line ends did not name line 3")
endforeach()

# A program that stops itself with halt() says so with the line of the halt, loaded from a file
# or typed: status 2, nothing written.
file(WRITE ${OUTDIR}/halt.KS "a = 1;\nb = 2;\nif (time() > 0.1) h = halt();\n")
assist(${OUTDIR}/halt.json --file ${OUTDIR}/halt.KS --dialog 20=1 --ok)
expect_refused(${OUTDIR}/halt.json
               "^orvane assist: the dialog \"Kinescript\" stayed open after OK: the program stopped at its halt\\(\\) on line 3, and the dialog was cancelled; nothing was written\n$"
               "a halt from a file was not told as expected")
file(REMOVE ${OUTDIR}/halt.json)
execute_process(COMMAND ${RUN} ${ORVANE} assist Kinescript ${DATA}/kinescript-project.json --out ${OUTDIR}/halt.json
                        --plugins ${PLUGINS} "--dialog=3=x = halt();" --ok
                RESULT_VARIABLE status ERROR_VARIABLE stderr)
expect_refused(${OUTDIR}/halt.json "the program stopped at its halt\\(\\) on line 1, and the dialog was cancelled"
               "a typed halt was not told as expected")
