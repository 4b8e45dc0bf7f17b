# `orvane assist Latchpoint` through its window on a synthetic plate (a patch moving 2 pixels right
# and 1 down per frame, 12 frames): Track then Apply keys the target's position, Stabilize then
# Apply the plate's anchor; a settings file saved in one run (at 15 frames per second) and loaded
# in another gives the same keys; the time ruler, the in and out buttons, the info pane, the grow
# box, the scroll bars and a Stop during the run reach the window by --window; a window left
# open, an action that names nothing or one the window refuses, or a Cancel, writes nothing and
# exits with 2.
# PART names the group of runs this test makes (track, refused, range, view, stop), so that the
# groups run side by side.
file(REMOVE_RECURSE ${OUTDIR})
file(MAKE_DIRECTORY ${OUTDIR})
function(assist out)
  execute_process(COMMAND ${RUN} ${ORVANE} assist Latchpoint ${IN} --out ${OUTDIR}/${out} --plugins ${PLUGINS} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE stdout ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${out}: orvane assist failed (${status}): ${stdout}${err}")
  endif()
endfunction()
function(expect out layer stream wantDx wantDy wantTime)
  file(READ ${OUTDIR}/${out} text)
  string(JSON layers GET "${text}" compositions 0 layers)
  string(JSON streams GET "${layers}" ${layer} streams)
  string(JSON count LENGTH "${streams}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON index GET "${streams}" ${i} index)
    if(index EQUAL ${stream})
      string(JSON keys GET "${streams}" ${i} keys)
    endif()
  endforeach()
  string(JSON n LENGTH "${keys}")
  math(EXPR lastKey "${n} - 1")
  string(JSON x0 GET "${keys}" 0 value 0)
  string(JSON y0 GET "${keys}" 0 value 1)
  string(JSON x1 GET "${keys}" ${lastKey} value 0)
  string(JSON y1 GET "${keys}" ${lastKey} value 1)
  string(JSON t1 GET "${keys}" ${lastKey} time)
  set(keyCount ${n} PARENT_SCOPE)
  # The patch moves 2 pixels right and 1 down per frame, found to the pixel.
  foreach(v x0 y0 x1 y1)
    string(REGEX REPLACE "\\.0+$" "" ${v} "${${v}}")
  endforeach()
  math(EXPR dx "${x1} - ${x0}")
  math(EXPR dy "${y1} - ${y0}")
  if(NOT dx EQUAL wantDx OR NOT dy EQUAL wantDy OR NOT t1 EQUAL wantTime)
    message(FATAL_ERROR "${out}: layer ${layer} stream ${stream} moved (${dx}, ${dy}) by time ${t1}, not "
                        "(${wantDx}, ${wantDy}) by ${wantTime}")
  endif()
endfunction()

if(PART STREQUAL "track")
  assist(track.json --window Track --window Apply)
  expect(track.json 1 3 22 11 220)  # the last frame, 11, at time 220
  if(NOT keyCount EQUAL 12)
    message(FATAL_ERROR "track.json: ${keyCount} position keys, not 12")
  endif()
  assist(stabilize.json --command "Steadypoint..." --window Stabilize --window Apply)
  expect(stabilize.json 0 2 22 11 220)

  # 15 frames per second: a key every second frame. Saved with the first run, loaded by the second.
  assist(saved.json --window Options... --dialog 12=15 --dialog 25=1 --file ${OUTDIR}/half --ok --window Track --window Apply)
  expect(saved.json 1 3 20 10 200)  # frames 0, 2, ... 10
  if(NOT keyCount EQUAL 6)
    message(FATAL_ERROR "saved.json: ${keyCount} position keys, not 6")
  endif()
  if(NOT EXISTS ${OUTDIR}/half.qzt)
    message(FATAL_ERROR "no settings file ${OUTDIR}/half.qzt")
  endif()
  assist(loaded.json --window Options... --dialog 26=1 --file ${OUTDIR}/half.qzt --ok --window Track --window Apply)
  file(READ ${OUTDIR}/saved.json saved)
  file(READ ${OUTDIR}/loaded.json loaded)
  if(NOT saved STREQUAL loaded)
    message(FATAL_ERROR "the loaded settings gave other keys than the saved ones")
  endif()
endif()

function(refused name match)
  execute_process(COMMAND ${RUN} ${ORVANE} assist Latchpoint ${IN} --out ${OUTDIR}/${name}.json --plugins ${PLUGINS}
                          ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 2 OR NOT err MATCHES "${match}" OR EXISTS ${OUTDIR}/${name}.json)
    message(FATAL_ERROR "${name}: not refused as expected (${status}): ${err}")
  endif()
endfunction()

# The time ruler, the buttons under it and the info pane set the range a run tracks, reached by
# the window's parts and by window points; a row's frames are those the target's position keys
# fall on (20 units a frame), the first key staying at the start.
function(keyTimes out layer stream var)
  file(READ ${OUTDIR}/${out} text)
  string(JSON streams GET "${text}" compositions 0 layers ${layer} streams)
  string(JSON count LENGTH "${streams}")
  math(EXPR last "${count} - 1")
  set(times "")
  foreach(i RANGE ${last})
    string(JSON index GET "${streams}" ${i} index)
    if(index EQUAL ${stream})
      string(JSON n ERROR_VARIABLE none LENGTH "${streams}" ${i} keys)
      if(NOT none AND n GREATER 0)
        math(EXPR lastKey "${n} - 1")
        foreach(k RANGE ${lastKey})
          string(JSON t GET "${streams}" ${i} keys ${k} time)
          math(EXPR frame "${t} / 20")
          list(APPEND times ${frame})
        endforeach()
      endif()
    endif()
  endforeach()
  set(${var} "${times}" PARENT_SCOPE)
endfunction()
function(tracked out frames)
  assist(${out}.json ${ARGN})
  keyTimes(${out}.json 1 3 times)
  if(NOT times STREQUAL frames)
    message(FATAL_ERROR "${out}: keys at frames ${times}, not ${frames}")
  endif()
endfunction()
set(all "0;1;2;3;4;5;6;7;8;9;10;11")

if(PART STREQUAL "range")
  tracked(needle-out "0;1;2;3;4;5;6;7" --window "click=needle ruler:7" --window click=out-button --window Track --window Apply)
  tracked(needle-in "0;4;5;6;7;8;9;10;11" --window "click=needle ruler:4" --window click=in-button --window Track --window Apply)
  # With option held the image follows the needle through frame 2 to frame 6.
  tracked(option-needle "0;6;7;8;9;10;11" --window "click=option+needle ruler:2 ruler:6" --window click=in-button
          --window Track --window Apply)
  tracked(in-marker "0;3;4;5;6;7;8;9;10;11" --window "click=in-marker ruler:3" --window Track --window Apply)
  tracked(out-marker "0;1;2;3;4;5" --window "click=out-marker ruler:6" --window Track --window Apply)
  tracked(goto "0;5;6;7;8;9;10;11" --window goto=5 --window click=in-button --window Track --window Apply)
  tracked(goto-cancel "${all}" --window goto=cancel --window click=in-button --window Track --window Apply)
  tracked(info-ratio "${all}" --window click=info-ratio --window Track --window Apply)
  # The grow box makes the window 100 pixels wider and higher: Track is then at (394, 425).
  tracked(grow "${all}" --window "click=grow-box 582,452" --window click=394,425 --window Apply)
  refused(notgrown "--window \"click=394,425\": nothing takes a press there" --window click=394,425)
endif()

# The region of point 0 dragged 20 pixels right, by image points and by window points (the
# 160 x 120 image lies centred in the 474 x 228 view): the target's keys move with it.
if(PART STREQUAL "view")
  assist(track.json --window Track --window Apply)  # the whole run, to compare with
  tracked(drag "${all}" --window drag=53,33,73,33 --window Track --window Apply)
  tracked(press-view "${all}" --window "click=210,87 230,87" --window Track --window Apply)
  file(READ ${OUTDIR}/drag.json dragged)
  file(READ ${OUTDIR}/press-view.json pressed)
  string(JSON x GET "${dragged}" compositions 0 layers 1 streams 1 keys 0 value 0)
  if(NOT x EQUAL 153 OR NOT pressed STREQUAL dragged)
    message(FATAL_ERROR "the region dragged 20 pixels right keyed x ${x} at the start, not 153, or the press by "
                        "window points keyed otherwise")
  endif()

  # Zoomed in twice the view shows the image at 4:1 from its middle; a press on the page area
  # before each bar's thumb scrolls to the image's top-left corner, where the region of point 0
  # lies at (212, 132) of the window: dragged 80 pixels right it moves 20 image pixels, as above.
  # Unscrolled, the same press misses the region.
  tracked(scrolled "${all}" --window key=. --window key=. --window click=130,352 --window click=482,30
          --window "click=212,132 292,132" --window Track --window Apply)
  tracked(unscrolled "${all}" --window key=. --window key=. --window "click=212,132 292,132" --window Track
          --window Apply)
  file(READ ${OUTDIR}/scrolled.json scrolled)
  file(READ ${OUTDIR}/unscrolled.json unscrolled)
  file(READ ${OUTDIR}/track.json whole)
  if(NOT scrolled STREQUAL dragged OR NOT unscrolled STREQUAL whole)
    message(FATAL_ERROR "the scroll bars did not bring the region under the press")
  endif()
endif()

# A click on Stop while the run shows frame 5 ends it there, keeping the keys of frames 0 to 5;
# the window goes on: tracked again from there, the keys are those of one whole run.
if(PART STREQUAL "stop")
  assist(track.json --window Track --window Apply)  # the whole run, to compare with
  tracked(stopped "0;1;2;3;4;5" --window stop-at=5 --window Track --window Apply)
  tracked(resumed "${all}" --window stop-at=5 --window Track --window "click=needle ruler:5" --window click=in-button
          --window Track --window Apply)
  file(READ ${OUTDIR}/resumed.json resumed)
  file(READ ${OUTDIR}/track.json whole)
  if(NOT resumed STREQUAL whole)
    message(FATAL_ERROR "the run resumed after a Stop keyed other positions than one whole run")
  endif()
  assist(stabilize-stopped.json --command "Steadypoint..." --window stop-at=4 --window Stabilize --window Apply)
  keyTimes(stabilize-stopped.json 0 2 times)
  if(NOT times STREQUAL "0;1;2;3;4")
    message(FATAL_ERROR "stabilize-stopped.json: anchor keys at frames ${times}, not 0 to 4")
  endif()
endif()

# What the window refuses ends the command; nothing is written.
if(PART STREQUAL "refused")
  refused(open "window was still open" --window Track)
  refused(nobutton "--window \"Tarck\": no such button" --window Tarck)
  refused(nokey "--window \"key=F13\": expected key=" --window key=F13)
  refused(inactive "--window \"Apply\": the button is inactive; nothing was written" --window Apply)
  refused(inactive-point "--window \"click=437,325\": what lies there is inactive" --window click=437,325)
  refused(goto-unanswered "--window \"click=info-time\": the press opened \"Goto Time\"" --window click=info-time)
  refused(stop-beyond "--window \"stop-at=40\": no run of \"Track\" reached frame 40" --window stop-at=40
          --window Track --window Apply)
  refused(stop-last "--window \"stop-at=3\": no action after it" --window Track --window stop-at=3)
  refused(no-entry "--window \"popup=Track Scale\": no such entry" "--window=popup=Track Scale")
  refused(closed "--window \"Track\": no window is open" --window Cancel --window Track)
  # Cancel, with option held or not, or after a run: a cancelled command writes nothing.
  refused(cancel "its window was closed without applying anything \\(cancelled\\); nothing was written" --window Cancel)
  refused(option-cancel "\\(cancelled\\)" --window click=option+Cancel)
  refused(track-cancel "\\(cancelled\\)" --window Track --window Cancel)
  refused(bad-point "--window \"click=needle ruler:x\": expected click=" "--window=click=needle ruler:x")
endif()
