; The Zandrel Notes uninstaller (uninstall.exe), built on its own so that it
; describes itself as an uninstaller: NSIS gives the uninstaller it writes
; the version block of the script that writes it, and the installer's says
; "Setup". This script's installer only exists to have it written: makensis
; hands the finished uninstaller to !uninstfinalize, which keeps a copy, and
; the installer (zandrel-notes.nsi) then installs that copy as a file.
;
; The uninstaller removes what the installer wrote and nothing else; the
; user's notes, secure store and own files stay. Exit codes: product.nsh.
;
; Built by packaging/make-packages.sh, which defines:
;   VERSION, VERSION_NUMBERS, FILE_LISTS, ART   as for zandrel-notes.nsi
;   UNINSTALLER_OUT  where the uninstaller is kept
;   OUTFILE          where the installer that writes it goes (not shipped)

!define FILE_DESCRIPTION "Zandrel Notes Uninstaller"
!include "${__FILEDIR__}/product.nsh"
!include "${__FILEDIR__}/readiness.nsh"
!include "${__FILEDIR__}/recovery.nsh"
OutFile "${OUTFILE}"
; (The installer half, which MultiUser.nsh's functions are written for, is
; thrown away.)
!pragma warning disable 6010
!uninstfinalize 'cp "%1" "${UNINSTALLER_OUT}"' = 0

!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} will be removed from the folder below. Your notes and secure store (in %APPDATA%\Kestavon LLC\Zandrel Notes) are kept, and so are files of your own in this folder."
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ConfirmShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE un.ConfirmLeave
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!insertmacro READINESS_CHECKS "un."
!insertmacro ONE_AT_A_TIME "un."
!insertmacro RECOVERY "un."

Section
  WriteUninstaller "$TEMP\${UNINSTALLER}"
SectionEnd

; In: a file of a program running now (this one). A hidden command deletes
; it once the program has ended (two minutes at the most); its path reaches
; the command in an environment variable, never as a part of its words.
Function un.DeleteOnceEnded
  Exch $0
  System::Call 'kernel32::SetEnvironmentVariableW(w "ZANDREL_NOTES_LEFTOVER", w r0)'
  ExecShell "" "$SYSDIR\cmd.exe" '/d /c for /l %i in (1,1,120) do (del "%ZANDREL_NOTES_LEFTOVER%" & (if not exist "%ZANDREL_NOTES_LEFTOVER%" exit) & ping -n 2 127.0.0.1)' SW_HIDE
  Pop $0
FunctionEnd

; In: the outermost folder the installer created above the install's ("":
; none). Removes the folders between, where empty.
Function un.RemoveCreatedParents
  Exch $R8
  Push $0
  Push $1
  Push $2
  ${If} $R8 != ""
    ${GetParent} $INSTDIR $0
    StrLen $1 $R8
    StrCpy $2 $0 $1
    ${If} $2 == $R8
      ${Do}
        RMDir $0
        ${If} $0 == $R8
        ${OrIf} $0 == ""
          ${Break}
        ${EndIf}
        ${GetParent} $0 $0
      ${Loop}
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
  Pop $R8
FunctionEnd

Function un.onInit
  ; The folder given with _?= (always set: without it the uninstaller runs
  ; a copy of itself with it) wins over the entry's InstallLocation.
  StrCpy $1 $INSTDIR
  !insertmacro MULTIUSER_UNINIT
  ${If} $1 != ""
    StrCpy $INSTDIR $1
  ${EndIf}
  ${If} $EXEFILE == "${UNINSTALLER_CLEANUP}"
    ; Up to a minute for the uninstaller to end.
    ${For} $0 1 600
      Delete "$INSTDIR\${UNINSTALLER}"
      ${IfNot} ${FileExists} "$INSTDIR\${UNINSTALLER}"
        RMDir "$INSTDIR"
        ReadEnvStr $1 "ZANDREL_NOTES_CREATED"
        Push $1
        Call un.RemoveCreatedParents
        ${Break}
      ${EndIf}
      Sleep 100
    ${Next}
    ; Nor is this copy left behind.
    Push $EXEPATH
    Call un.DeleteOnceEnded
    Quit
  ${EndIf}
  ; Run by the installer during an upgrade, it is part of the installer's
  ; run, which holds the mutex.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "${UNINSTALLER_BY_SETUP}" $1
  ${If} ${Errors}
    Call un.OneAtATime
    ; A change an earlier run of the installer left unfinished is finished
    ; or undone first.
    Call un.RecoverChange
    ; (Then the product is uninstalled from where the entry now names.)
    ${If} $Recovered != ""
      ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $0 != ""
        StrCpy $INSTDIR $0
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} ${Silent}
    Push $INSTDIR
    Call un.CheckReady
    ${If} $ReadyCode != 0
      SetErrorLevel $ReadyCode
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; The page's "Uninstalling from:" label (1029) is 60 dialog units wide in
; NSIS's dialog, less than its text needs in some fonts (at 96 DPI it showed
; "Uninstalling"): it is made as wide as its text, and the folder's box
; (1000) beside it moves right by as much, keeping its right edge.
Function un.ConfirmShow
  FindWindow $0 "#32770" "" $HWNDPARENT
  GetDlgItem $1 $0 1029
  GetDlgItem $2 $0 1000
  System::Call 'user32::GetWindowTextW(p r1, w.r7, i ${NSIS_MAX_STRLEN})'
  StrLen $8 $7
  SendMessage $1 ${WM_GETFONT} 0 0 $4
  System::Call 'user32::GetDC(p r1) p.r3'
  System::Call 'gdi32::SelectObject(p r3, p r4) p.r5'
  System::Call '*(i 0, i 0) p.r6'
  System::Call 'gdi32::GetTextExtentPoint32W(p r3, w r7, i r8, p r6)'
  System::Call '*$6(i.r8)'
  System::Call 'gdi32::SelectObject(p r3, p r5)'
  System::Call 'user32::ReleaseDC(p r1, p r3)'
  System::Free $6
  ; Both controls' rectangles in the page's coordinates.
  System::Call '*(i, i, i, i, i, i, i, i) p.r6'
  System::Call 'user32::GetWindowRect(p r1, p r6)'
  IntPtrOp $9 $6 + 16
  System::Call 'user32::GetWindowRect(p r2, p r9)'
  System::Call 'user32::MapWindowPoints(p 0, p r0, p r6, i 4)'
  System::Call '*$6(i.R0, i.R1, i.R2, i.R3, i.R4, i.R5, i.R6, i.R7)'
  System::Free $6
  ; (A pixel or two to spare.)
  IntOp $8 $8 + 2
  IntOp $9 $R2 - $R0
  ${If} $8 > $9
    IntOp $R8 $R4 - $R2
    IntOp $R4 $R0 + $8
    IntOp $R4 $R4 + $R8
    IntOp $R8 $R6 - $R4
    IntOp $R9 $R3 - $R1
    ; SWP_NOMOVE | SWP_NOZORDER, then SWP_NOZORDER
    System::Call 'user32::SetWindowPos(p r1, p 0, i 0, i 0, i r8, i R9, i 6)'
    IntOp $R9 $R7 - $R5
    System::Call 'user32::SetWindowPos(p r2, p 0, i R4, i R5, i R8, i R9, i 4)'
  ${EndIf}
FunctionEnd

; The wizard removes nothing while something is in the way.
Function un.ConfirmLeave
  ${Do}
    Push $INSTDIR
    Call un.CheckReady
    ${If} $ReadyCode == 0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$ReadyMessage" IDRETRY +2
    Abort
  ${Loop}
FunctionEnd

; Removes what the installer wrote and nothing else: a file of the user's in
; the install folder keeps the folder, and the user's notes and secure store
; (%APPDATA%\Kestavon LLC\Zandrel Notes) are not touched.
Section "Uninstall"
  ; The folders above the install's that its installer created (recovery.nsh).
  ReadRegStr $R8 HKCU "${UNINSTALL_KEY}\Setup" "CreatedFolder"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !include "${FILE_LISTS}/uninstall_files.nsh"
  Delete "$INSTDIR\agent-config.json"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Run in place (_?=, as the entry runs it, so that its caller waits for
  ; it and gets its exit code), the uninstaller cannot delete its own file,
  ; but it can move it: into the temporary folder, where a hidden command
  ; deletes it once this one has ended, so that the folder is as it will
  ; stay when the caller gets the exit code. The path reaches the command
  ; in an environment variable, never as a part of its words. Where the
  ; move fails (the temporary folder on another drive), a copy of the
  ; uninstaller in the temporary folder deletes its file instead.
  ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    System::Call 'kernel32::GetCurrentProcessId() i.r0'
    StrCpy $1 "$TEMP\zandrel-notes-uninstall-$0.exe"
    Delete $1
    ClearErrors
    Rename "$INSTDIR\${UNINSTALLER}" $1
    ; Started in the temporary folder: a working folder cannot be removed.
    SetOutPath "$TEMP"
    ${If} ${Errors}
      ; (It hears of the folders to remove above the install's in the
      ; environment it inherits.)
      System::Call 'kernel32::SetEnvironmentVariableW(w "ZANDREL_NOTES_CREATED", w R8)'
      CopyFiles /SILENT "$EXEPATH" "$TEMP\${UNINSTALLER_CLEANUP}"
      Exec '"$TEMP\${UNINSTALLER_CLEANUP}" /S _?=$INSTDIR'
    ${Else}
      Push $1
      Call un.DeleteOnceEnded
    ${EndIf}
  ${EndIf}
  RMDir "$INSTDIR"
  Push $R8
  Call un.RemoveCreatedParents
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
