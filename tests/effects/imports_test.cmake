cmake_minimum_required(VERSION 3.25)
# Effects import nothing from the host but the toolbox calls that drawing effects make by name:
# every symbol a module leaves undefined is either versioned (the C and C++ runtimes) or one of
# these. Run with -DNM=... -DMODULES="a.so;b.so".
set(toolbox GetGWorld SetGWorld NewGWorld DisposeGWorld GetGWorldPixMap LockPixels UnlockPixels CopyBits
            EraseRect InsetRect _FrameRect _InvertRect _SetRect _OffsetRect _PtInRect _MoveTo _LineTo OpenPoly
            ClosePoly FillPoly FramePoly KillPoly StillDown GetMouse NewHandle NewHandleClear DisposeHandle HLock
            HUnlock NewPtrClear DisposePtr PenMode FrameOval)
foreach(module IN LISTS MODULES)
  execute_process(COMMAND ${NM} -D --undefined-only ${module} RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${module}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    if(line MATCHES "U __(asan|ubsan|sanitizer)" OR NOT line MATCHES "^ +U ([^@]+)$")
      continue()  # the sanitizers' own, weak, or versioned (the runtimes)
    endif()
    if(NOT CMAKE_MATCH_1 IN_LIST toolbox)
      message(FATAL_ERROR "${module} imports ${CMAKE_MATCH_1}, which is not a toolbox call")
    endif()
  endforeach()
endforeach()
