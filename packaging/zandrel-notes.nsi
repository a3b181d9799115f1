; The Zandrel Notes installer: a per-user install (no administrator rights)
; into %LOCALAPPDATA%\Programs\Zandrel Notes, a Start-menu shortcut, an
; uninstall entry under the current user's key, and agent-config.json, the
; MCP server entry of this install for an AI agent host.
;
; Built by packaging/make-packages.sh, which defines:
;   VERSION          the product version, e.g. 1.0.0+2929
;   VERSION_NUMBERS  the same as four numbers, e.g. 1.0.0.2929
;   PAYLOAD          the folder of the files to install (the bundle)
;   FILE_LISTS       the folder of install_files.nsh and uninstall_files.nsh,
;                    written from PAYLOAD
;   OUTFILE          the installer to write
;   SIGN_COMMAND     (only when signing) signs the file named after it
;
; Exit codes of a silent run (/S), for the installer and the uninstaller:
;   0  done
;   1  cancelled by the user (wizard only)
;   2  stopped by an error
;   3  Zandrel Notes is running: nothing was changed; close it and run again

Target amd64-unicode
SetCompressor /SOLID lzma
ManifestSupportedOS Win10
ManifestDPIAware true

!define PRODUCT "Zandrel Notes"
!define PUBLISHER "Kestavon LLC"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "uninstall.exe"
; The running program holds this mutex (its single-instance guard) for as
; long as it runs.
!define RUNNING_MUTEX "ZandrelNotes_SingleInstance_Mutex"
!define EXIT_RUNNING 3

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PUBLISHER}"

; The version block names no copyright holder, as the program's own does.
!pragma warning disable 9100
VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

!ifdef SIGN_COMMAND
  ; The uninstaller is signed before it is packed, the installer after it
  ; is written.
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif

; Per user only: the installer asks for no elevation (asInvoker) and
; installs into the user's own program folder. A previous install's folder
; (InstallLocation of the uninstall entry) is offered again.
!define MULTIUSER_EXECUTIONLEVEL Standard
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_MUI
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\zandrelnotes.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Zandrel Notes"
!define MUI_FINISHPAGE_TEXT "${PRODUCT} is installed on this computer.$\r$\n$\r$\nTo connect an AI agent, add the server entry in this file to the agent's MCP configuration:$\r$\n$INSTDIR\agent-config.json"
!define MUI_FINISHPAGE_TEXT_LARGE

!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Pushes 1 when Zandrel Notes runs for this user, else 0.
!macro RUNNING_TEST UN
  Function ${UN}ZandrelNotesRunning
    Push $0
    ; SYNCHRONIZE access (0x00100000) suffices to open it; opening creates
    ; nothing.
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p.r0'
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
    Exch $0
  FunctionEnd
!macroend
!insertmacro RUNNING_TEST ""
!insertmacro RUNNING_TEST "un."

Function .onInit
  ; /D=<folder> on the command line wins over the default and over the
  ; previous install's folder.
  StrCpy $1 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $1 != ""
    StrCpy $INSTDIR $1
  ${EndIf}
  ${If} ${Silent}
    Call ZandrelNotesRunning
    Pop $0
    ${If} $0 == 1
      SetErrorLevel ${EXIT_RUNNING}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; The wizard installs nothing while the program runs: its files are in use.
Function DirectoryLeave
  Call ZandrelNotesRunning
  Pop $0
  ${If} $0 == 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PRODUCT} is running. Close it, then click Install again."
    Abort
  ${EndIf}
FunctionEnd

Section "Install"
  ; An earlier install is removed by its own uninstaller first, so that
  ; only this version's files remain and there is one uninstall entry.
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
  ${AndIf} ${FileExists} "$R0\${UNINSTALLER}"
    DetailPrint "Removing the installed version from $R0"
    ExecWait '"$R0\${UNINSTALLER}" /S _?=$R0' $R1
    ${If} $R1 != 0
      DetailPrint "The installed version's uninstaller ended with $R1"
    ${EndIf}
    ; Run in place (_?=), it cannot remove itself.
    Delete "$R0\${UNINSTALLER}"
    RMDir "$R0"
  ${EndIf}

  !include "${FILE_LISTS}/install_files.nsh"

  ; The MCP server entry of this install, ready to paste into an agent
  ; host's configuration. In JSON every backslash of the path is doubled.
  ${WordReplace} "$INSTDIR\zandrel_mcp.exe" "\" "\\" "+" $R2
  FileOpen $R3 "$INSTDIR\agent-config.json" w
  FileWrite $R3 '{$\r$\n'
  FileWrite $R3 '  "mcpServers": {$\r$\n'
  FileWrite $R3 '    "zandrel-notes": {$\r$\n'
  FileWrite $R3 '      "command": "$R2",$\r$\n'
  FileWrite $R3 '      "env": { "ZANDREL_USE_KEYCHAIN": "1" }$\r$\n'
  FileWrite $R3 '    }$\r$\n'
  FileWrite $R3 '  }$\r$\n'
  FileWrite $R3 '}$\r$\n'
  FileClose $R3

  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zandrelnotes.exe"

  ${GetSize} "$INSTDIR" "/S=0K" $R4 $R5 $R6
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zandrelnotes.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R4
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  Call un.ZandrelNotesRunning
  Pop $0
  ${If} $0 == 1
    ${If} ${Silent}
      SetErrorLevel ${EXIT_RUNNING}
    ${Else}
      MessageBox MB_OK|MB_ICONEXCLAMATION "${PRODUCT} is running. Close it, then uninstall it again."
    ${EndIf}
    Quit
  ${EndIf}
FunctionEnd

; Removes what the installer wrote and nothing else: a file of the user's in
; the install folder keeps the folder, and the user's notes and secure store
; (%APPDATA%\Kestavon LLC\Zandrel Notes) are not touched.
Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !include "${FILE_LISTS}/uninstall_files.nsh"
  Delete "$INSTDIR\agent-config.json"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
