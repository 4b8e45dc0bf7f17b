cmake_minimum_required(VERSION 3.25)
# Effects import nothing from the host but the toolbox calls that drawing effects make by name:
# every symbol a module leaves undefined that the host library defines is one of these. Run with
# -DNM=... -DHOSTLIB=liborvane.so -DMODULES="a.so;b.so".
set(toolbox GetGWorld SetGWorld NewGWorld DisposeGWorld GetGWorldPixMap LockPixels UnlockPixels CopyBits
            EraseRect InsetRect _FrameRect _InvertRect _SetRect _OffsetRect _PtInRect _MoveTo _LineTo OpenPoly
            ClosePoly FillPoly FramePoly KillPoly StillDown GetMouse NewHandle NewHandleClear DisposeHandle HLock
            HUnlock NewPtrClear DisposePtr PenMode FrameOval
            # text, fills, the pen and the dialog manager (Glyphline)
            GetFNum TextFont TextSize TextFace TextMode _DrawText DrawString TextWidth StringWidth CharWidth
            GetFontInfo FontMetrics SetFractEnable GetDefFontSize ForeColor BackColor _FillRect SectRect
            FrameRoundRect InvalRect PenSize PenPat GetPenState SetPenState GetHandleSize GetNewDialog DisposeDialog
            ModalDialog GetDialogItem SetDialogItemText GetDialogItemText SelectDialogItemText DialogCut DialogCopy
            DialogPaste UpdateDialog BeginUpdate EndUpdate GetControlValue SetControlValue HiliteControl GetPort
            _SetPort _ShowWindow _MoveWindow GetMainDevice LocalToGlobal GlobalToLocal TickCount SysBeep TEFromScrap
            TEToScrap ZeroScrap GetScrap SystemEdit _GetMenu DetachResource AppendResMenu SetItemMark
            GetMenuItemText _InsertMenu _DeleteMenu CalcMenuSize PopUpMenuSelect NGetTrapAddress NSetTrapAddress
            LoWord EqualString c2pstr p2cstr CreateOneControl SendMessageA GetMenuItemCount GetMenuStringA
            GetSystemMetrics DestroyWindow)
execute_process(COMMAND ${NM} -D --defined-only ${HOSTLIB} RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${HOSTLIB}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" host_names "${out}")
string(REPLACE "\n" "" host_names "${host_names}")
foreach(module IN LISTS MODULES)
  execute_process(COMMAND ${NM} -D --undefined-only ${module} RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${module}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^ +U ([^@]+)$")
      continue()  # weak, or versioned: the runtimes
    endif()
    set(name ${CMAKE_MATCH_1})
    if(name IN_LIST host_names AND NOT name IN_LIST toolbox)
      message(FATAL_ERROR "${module} imports ${name} from the host, which is not a toolbox call")
    endif()
  endforeach()
endforeach()
