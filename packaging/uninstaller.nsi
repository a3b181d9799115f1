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
        ${Break}
      ${EndIf}
      Sleep 100
    ${Next}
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
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !include "${FILE_LISTS}/uninstall_files.nsh"
  Delete "$INSTDIR\agent-config.json"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Run in place (_?=, as the entry runs it, so that its caller waits for
  ; it and gets its exit code), the uninstaller cannot remove its own file:
  ; a copy of it in the temporary folder does, once this one has ended.
  ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    CopyFiles /SILENT "$EXEPATH" "$TEMP\${UNINSTALLER_CLEANUP}"
    ; Started in the temporary folder: a working folder cannot be removed.
    SetOutPath "$TEMP"
    Exec '"$TEMP\${UNINSTALLER_CLEANUP}" /S _?=$INSTDIR'
  ${EndIf}
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
