; The checks, shared by the installer and the uninstaller, that nothing is
; in the way before either changes anything. A script includes this after
; product.nsh and inserts READINESS_CHECKS with "" (the installer's
; functions) or "un." (the uninstaller's).

; The outcome of the last readiness check: an exit code (0: ready) and,
; when not ready, what is in the way, in the user's words.
Var ReadyCode
Var ReadyMessage

; Checks, before anything is changed, that nothing is in the way of
; replacing or removing the files of an install in the given folder:
; Zandrel Notes is not running, no program runs from the folder (an AI agent
; host keeps the bridge running after Zandrel Notes is closed), every file
; of the install there can be opened for writing (Windows refuses that for a
; program file in use), and the folder can be written to. Sets ReadyCode and
; ReadyMessage.
!macro CHECK_INSTALLED_FILE REL
  ${If} $8 == ""
  ${AndIf} ${FileExists} "$9\${REL}"
    ClearErrors
    FileOpen $7 "$9\${REL}" a
    ${If} ${Errors}
      StrCpy $8 "$9\${REL}"
    ${Else}
      FileClose $7
    ${EndIf}
  ${EndIf}
!macroend
!define InstalledFile "!insertmacro CHECK_INSTALLED_FILE"

!macro READINESS_CHECKS UN
  ; Pushes 1 when Zandrel Notes runs for this user, else 0.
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

  ; In: a folder (on the stack). Out: the full path of a program other than
  ; this one that runs from inside it, or "".
  Function ${UN}ProgramInFolder
    Pop $R0
    StrCpy $R0 "$R0\"
    StrLen $R1 $R0
    StrCpy $R8 ""
    System::Call 'kernel32::GetCurrentProcessId() i.R2'
    ; TH32CS_SNAPPROCESS; PROCESSENTRY32W is 568 bytes, its process id at
    ; offset 8.
    System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p.R3'
    ${If} $R3 P<> -1
      System::Alloc 568
      Pop $R4
      System::Call '*$R4(i 568)'
      System::Call 'kernel32::Process32FirstW(p R3, p R4) i.R5'
      ${DoWhile} $R5 <> 0
        System::Call '*$R4(i, i, i.R6)'
        ${If} $R6 <> $R2
          ; PROCESS_QUERY_LIMITED_INFORMATION
          System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i R6) p.R6'
          ${If} $R6 P<> 0
            System::Call 'kernel32::QueryFullProcessImageNameW(p R6, i 0, w.R7, *i ${NSIS_MAX_STRLEN}) i.R5'
            System::Call 'kernel32::CloseHandle(p R6)'
            StrCpy $R6 $R7 $R1
            ${If} $R6 == $R0
              StrCpy $R8 $R7
              ${Break}
            ${EndIf}
          ${EndIf}
        ${EndIf}
        System::Call 'kernel32::Process32NextW(p R3, p R4) i.R5'
      ${Loop}
      System::Free $R4
      System::Call 'kernel32::CloseHandle(p R3)'
    ${EndIf}
    Push $R8
  FunctionEnd

  ; In: a folder (on the stack). Sets ReadyCode and ReadyMessage.
  Function ${UN}CheckReady
    Pop $9
    StrCpy $ReadyCode 0
    StrCpy $ReadyMessage ""
    Call ${UN}ZandrelNotesRunning
    Pop $8
    ${If} $8 == 1
      StrCpy $ReadyCode ${EXIT_IN_USE}
      StrCpy $ReadyMessage "${PRODUCT} is running. Close it, then click Retry."
      Return
    ${EndIf}
    Push $9
    Call ${UN}ProgramInFolder
    Pop $8
    ${If} $8 != ""
      StrCpy $ReadyCode ${EXIT_IN_USE}
      StrCpy $7 $8 "" -15
      ${If} $7 == "zandrel_mcp.exe"
        StrCpy $ReadyMessage "An AI agent application is using ${PRODUCT}'s agent bridge:$\r$\n$8$\r$\n$\r$\nClose the AI agent application that uses ${PRODUCT}, then click Retry."
      ${Else}
        StrCpy $ReadyMessage "A program is running from ${PRODUCT}'s folder:$\r$\n$8$\r$\n$\r$\nClose it, then click Retry."
      ${EndIf}
      Return
    ${EndIf}
    StrCpy $8 ""
    !include "${FILE_LISTS}/installed_files.nsh"
    ${InstalledFile} "agent-config.json"
    !if "${UN}" == ""
      ; (The uninstaller's own file is in use while it runs.)
      ${InstalledFile} "${UNINSTALLER}"
    !endif
    ${If} $8 != ""
      StrCpy $ReadyCode ${EXIT_IN_USE}
      StrCpy $ReadyMessage "Another program is using this file, so it cannot be changed:$\r$\n$8$\r$\n$\r$\nClose that program, then click Retry."
      Return
    ${EndIf}
    ${If} ${FileExists} "$9\*.*"
      Push $9
      Call ${UN}FolderWritable
      Pop $8
      ${If} $8 != 1
        StrCpy $ReadyCode ${EXIT_NOT_WRITABLE}
        StrCpy $ReadyMessage "This folder cannot be written to:$\r$\n$9$\r$\n$\r$\nChoose a folder of your own, or ask your administrator for access."
      ${EndIf}
    ${EndIf}
  FunctionEnd

  ; In: an existing folder (on the stack). Out: 1 when a file can be made
  ; in it (the test file is removed again), else 0.
  Function ${UN}FolderWritable
    Exch $0
    Push $1
    ClearErrors
    FileOpen $1 "$0\~zandrel-notes-write-test.tmp" w
    ${If} ${Errors}
      StrCpy $0 0
    ${Else}
      FileClose $1
      Delete "$0\~zandrel-notes-write-test.tmp"
      StrCpy $0 1
    ${EndIf}
    Pop $1
    Exch $0
  FunctionEnd
!macroend
