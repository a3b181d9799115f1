; The record of an install's change in progress, and its recovery: shared
; by the installer (zandrel-notes.nsi) and the uninstaller (uninstaller.nsi),
; each of which, once it holds the one-at-a-time mutex and before anything
; else, finishes or undoes a change an earlier run left unfinished (killed,
; crashed, the power gone).
;
; Before its first change the installer writes, under CHANGE_KEY: the
; install's folder (Folder), the earlier install's folder (OldFolder, "" for
; a first install), where that is moved for the upgrade (Aside, "" when it
; is not moved), the outermost folder the install creates (Created), the
; new version (Version) and the step reached (Step), and under
; CHANGE_FILES_KEY the new version's files. Step is
;   writing   the earlier install may be moved aside and the new files are
;             being written: the change is undone (the new files removed,
;             the earlier install moved back, its entry as it was)
;   removing  the new files are complete and the earlier version is being
;             removed: the change is finished (the earlier version's files
;             removed, the user's own files moved back, the aside folder
;             removed, the entry, the shortcut and the record written)
;   entry     the earlier version's files are removed: only the user's files
;             are moved back and the entry written
; The key is removed after the last change. It lies outside the uninstall
; entry's key, which an earlier version's uninstaller, run by the upgrade,
; deletes whole.
!define CHANGE_KEY "Software\${PUBLISHER}\${PRODUCT} Setup\Change"
!define CHANGE_FILES_KEY "${CHANGE_KEY}\Files"
!define CHANGE_ROOT_KEY "Software\${PUBLISHER}\${PRODUCT} Setup"
!define RECORD_KEY "${UNINSTALL_KEY}\Files"

Var ChFolder
Var ChOld
Var ChAside
Var ChCreated
Var ChVersion
Var ChStep
; What a recovery did, in one line for the wizard ("" when nothing).
Var Recovered

!macro RECOVERY UN
  ; Moves everything in one folder into another, folder by folder; a name
  ; the target already holds stays where it is. In: source, then target
  ; (top).
  Function ${UN}MoveInto
    Exch $R1
    Exch
    Exch $R0
    Push $R2
    Push $R3
    FindFirst $R2 $R3 "$R0\*.*"
    ${DoWhile} $R3 != ""
      ${If} $R3 != "."
      ${AndIf} $R3 != ".."
        ${If} ${FileExists} "$R0\$R3\*.*"
        ${AndIf} ${FileExists} "$R1\$R3\*.*"
          Push "$R0\$R3"
          Push "$R1\$R3"
          Call ${UN}MoveInto
          RMDir "$R0\$R3"
        ${ElseIfNot} ${FileExists} "$R1\$R3"
          Rename "$R0\$R3" "$R1\$R3"
        ${EndIf}
      ${EndIf}
      FindNext $R2 $R3
    ${Loop}
    FindClose $R2
    Pop $R3
    Pop $R2
    Pop $R0
    Pop $R1
  FunctionEnd

  ; Pushes 1 when the install's record exists, else 0.
  Function ${UN}HasInstallRecord
    Push $0
    EnumRegValue $0 HKCU "${RECORD_KEY}" 0
    ${If} $0 != ""
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
    Exch $0
  FunctionEnd

  ; In: a folder, then (top) a record's key. Removes from the folder the
  ; files the record names, and each folder of theirs that is then empty;
  ; nothing else.
  Function ${UN}RemoveRecordedFiles
    Exch $R1
    Exch
    Exch $R0
    Push $1
    Push $2
    Push $3
    StrCpy $1 0
    ${Do}
      EnumRegValue $2 HKCU $R1 $1
      ${If} $2 == ""
        ${Break}
      ${EndIf}
      Delete "$R0\$2"
      IntOp $1 $1 + 1
    ${Loop}
    StrCpy $1 0
    ${Do}
      EnumRegValue $2 HKCU $R1 $1
      ${If} $2 == ""
        ${Break}
      ${EndIf}
      ${GetParent} "$R0\$2" $3
      ${Do}
        ${If} $3 == $R0
        ${OrIf} $3 == ""
          ${Break}
        ${EndIf}
        RMDir $3
        ${GetParent} $3 $3
      ${Loop}
      IntOp $1 $1 + 1
    ${Loop}
    Pop $3
    Pop $2
    Pop $1
    Pop $R0
    Pop $R1
  FunctionEnd

  ; Writes the install's record from the change's list of files (the two
  ; files the installer writes itself with their sizes as written), the
  ; uninstall entry and the Start-menu shortcut of the install in ChFolder,
  ; version ChVersion.
  Function ${UN}WriteEntry
    Push $0
    Push $1
    Push $2
    Push $3
    Push $R9
    DeleteRegKey HKCU "${RECORD_KEY}"
    StrCpy $3 0
    StrCpy $0 0
    ${Do}
      EnumRegValue $1 HKCU "${CHANGE_FILES_KEY}" $0
      ${If} $1 == ""
        ${Break}
      ${EndIf}
      ReadRegDWORD $2 HKCU "${CHANGE_FILES_KEY}" $1
      ${If} $1 == "agent-config.json"
      ${OrIf} $1 == "${UNINSTALLER}"
        StrCpy $2 0
        ClearErrors
        FileOpen $R9 "$ChFolder\$1" r
        ${IfNot} ${Errors}
          FileSeek $R9 0 END $2
          FileClose $R9
        ${EndIf}
      ${EndIf}
      WriteRegDWORD HKCU "${RECORD_KEY}" $1 $2
      IntOp $3 $3 + $2
      IntOp $0 $0 + 1
    ${Loop}
    IntOp $3 $3 / 1024
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "$ChVersion"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$ChFolder\zandrelnotes.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$ChFolder"
    ; Run in place (_?=), the uninstaller is waited for and ends with its
    ; real exit code; it moves its own file out of the folder at its end.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$ChFolder\${UNINSTALLER}" _?=$ChFolder'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$ChFolder\${UNINSTALLER}" /S _?=$ChFolder'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $3
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; The folders this install created above its own, removed with it when
    ; empty; an upgrade in place keeps what the first install recorded.
    ${If} $ChOld != $ChFolder
      DeleteRegKey HKCU "${UNINSTALL_KEY}\Setup"
      ${If} $ChCreated != ""
      ${AndIf} $ChCreated != $ChFolder
        WriteRegStr HKCU "${UNINSTALL_KEY}\Setup" "CreatedFolder" $ChCreated
      ${EndIf}
    ${EndIf}
    SetOutPath "$ChFolder"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$ChFolder\zandrelnotes.exe"
    ; The working folder (set by SetOutPath) could not be removed.
    SetOutPath "$TEMP"
    Pop $R9
    Pop $3
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd

  ; In: a folder. Ends every uninstaller running from it: an earlier
  ; version's, started by an upgrade that was then killed, would otherwise
  ; run on (it was seen holding its folder for many minutes). Each is ended
  ; by its process id, and waited for five seconds at the most.
  Function ${UN}EndUninstallersIn
    Exch $R0
    Push $R1
    Push $R2
    Push $R3
    Push $R4
    Push $R5
    Push $R6
    Push $R7
    StrCpy $R0 "$R0\${UNINSTALLER}"
    System::Call 'kernel32::GetCurrentProcessId() i.R2'
    System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p.R3'
    ${If} $R3 P<> -1
      System::Alloc 568
      Pop $R4
      System::Call '*$R4(i 568)'
      System::Call 'kernel32::Process32FirstW(p R3, p R4) i.R5'
      ${DoWhile} $R5 <> 0
        System::Call '*$R4(i, i, i.R6)'
        ${If} $R6 <> $R2
          ; PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE
          System::Call 'kernel32::OpenProcess(i 0x101001, i 0, i R6) p.R1'
          ${If} $R1 P<> 0
            System::Call 'kernel32::QueryFullProcessImageNameW(p R1, i 0, w.R7, *i ${NSIS_MAX_STRLEN}) i.R5'
            ${If} $R7 == $R0
              System::Call 'kernel32::TerminateProcess(p R1, i ${EXIT_ERROR})'
              System::Call 'kernel32::WaitForSingleObject(p R1, i 5000)'
            ${EndIf}
            System::Call 'kernel32::CloseHandle(p R1)'
          ${EndIf}
        ${EndIf}
        System::Call 'kernel32::Process32NextW(p R3, p R4) i.R5'
      ${Loop}
      System::Free $R4
      System::Call 'kernel32::CloseHandle(p R3)'
    ${EndIf}
    Pop $R7
    Pop $R6
    Pop $R5
    Pop $R4
    Pop $R3
    Pop $R2
    Pop $R1
    Pop $R0
  FunctionEnd

  ; Undoes the change: the new version's files are removed from its folder
  ; and the earlier install moved back, its entry naming it as before; a
  ; first install leaves nothing, not even the folders it created.
  Function ${UN}UndoChange
    Push $0
    Push $1
    ; The folder holds the new version only once the earlier install was
    ; moved out of it, or when it held none; an earlier install still in it
    ; (the run ended before the move) is left as it is.
    StrCpy $0 1
    ${If} $ChOld == $ChFolder
      StrCpy $0 0
      ${If} $ChAside != ""
      ${AndIf} ${FileExists} "$ChAside\*.*"
        StrCpy $0 1
      ${EndIf}
    ${EndIf}
    ${If} $0 == 1
      Push $ChFolder
      Push "${CHANGE_FILES_KEY}"
      Call ${UN}RemoveRecordedFiles
      RMDir "$ChFolder"
    ${EndIf}
    ${If} $ChAside != ""
    ${AndIf} ${FileExists} "$ChAside\*.*"
      ClearErrors
      Rename "$ChAside" "$ChFolder"
      ${If} ${Errors}
        Push $ChAside
        Push $ChFolder
        Call ${UN}MoveInto
        RMDir "$ChAside"
      ${EndIf}
    ${EndIf}
    ${If} $ChCreated != ""
      StrCpy $0 $ChFolder
      ${Do}
        RMDir $0
        ${If} $0 == $ChCreated
          ${Break}
        ${EndIf}
        ${GetParent} $0 $0
      ${LoopUntil} $0 == ""
    ${EndIf}
    ${If} $ChOld != ""
      ; (Moved for an earlier version's uninstaller.)
      ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayName"
      ${If} $0 != ""
        WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$ChOld"
      ${EndIf}
    ${Else}
      ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayName"
      ${If} $0 == ""
        DeleteRegKey HKCU "${UNINSTALL_KEY}"
      ${EndIf}
    ${EndIf}
    DeleteRegKey HKCU "${CHANGE_ROOT_KEY}"
    Pop $1
    Pop $0
  FunctionEnd

  ; Finishes the change: the earlier version's files are removed from where
  ; they are, the user's own files moved back into the new folder, the
  ; aside folder removed, and the entry, the shortcut and the record written.
  Function ${UN}FinishChange
    Push $0
    Push $1
    ; Where the earlier version is.
    StrCpy $0 $ChAside
    ${If} $0 == ""
    ${AndIf} $ChOld != $ChFolder
      StrCpy $0 $ChOld
    ${EndIf}
    ${If} $ChStep == "removing"
      ${If} $0 != ""
      ${AndIf} ${FileExists} "$0\*.*"
        Push $0
        Call ${UN}EndUninstallersIn
        Call ${UN}HasInstallRecord
        Pop $1
        ${If} $1 == 1
          Push $0
          Push "${RECORD_KEY}"
          Call ${UN}RemoveRecordedFiles
        ${Else}
          ; An earlier version that kept no record, whose uninstaller
          ; was cut short: its files bear this version's names.
          StrCpy $1 $INSTDIR
          StrCpy $INSTDIR $0
          !include "${FILE_LISTS}/uninstall_files.nsh"
          StrCpy $INSTDIR $1
        ${EndIf}
        Delete "$0\agent-config.json"
        Delete "$0\${UNINSTALLER}"
      ${EndIf}
      StrCpy $ChStep "entry"
      WriteRegStr HKCU "${CHANGE_KEY}" "Step" "entry"
    ${EndIf}
    ${If} $ChAside != ""
    ${AndIf} ${FileExists} "$ChAside\*.*"
      Push $ChAside
      Push $ChFolder
      Call ${UN}MoveInto
      RMDir "$ChAside"
      ${If} ${FileExists} "$ChAside\*.*"
        DetailPrint "Files that have a name of the new version's are kept in $ChAside"
      ${EndIf}
    ${ElseIf} $0 != ""
      RMDir "$0"
    ${EndIf}
    Call ${UN}WriteEntry
    DeleteRegKey HKCU "${CHANGE_ROOT_KEY}"
    Pop $1
    Pop $0
  FunctionEnd

  ; Reads the record of a change in progress into the Ch variables; sets
  ; the error flag when there is none.
  Function ${UN}ReadChange
    ClearErrors
    ReadRegStr $ChStep HKCU "${CHANGE_KEY}" "Step"
    ReadRegStr $ChFolder HKCU "${CHANGE_KEY}" "Folder"
    ReadRegStr $ChOld HKCU "${CHANGE_KEY}" "OldFolder"
    ReadRegStr $ChAside HKCU "${CHANGE_KEY}" "Aside"
    ReadRegStr $ChCreated HKCU "${CHANGE_KEY}" "Created"
    ReadRegStr $ChVersion HKCU "${CHANGE_KEY}" "Version"
  FunctionEnd

  ; Finishes or undoes a change an earlier run left unfinished, and says so
  ; in Recovered.
  Function ${UN}RecoverChange
    StrCpy $Recovered ""
    Call ${UN}ReadChange
    ${If} ${Errors}
    ${OrIf} $ChFolder == ""
      ; None, or only a part written before its first change.
      DeleteRegKey HKCU "${CHANGE_ROOT_KEY}"
      Return
    ${EndIf}
    ${If} $ChStep == "removing"
    ${OrIf} $ChStep == "entry"
      Call ${UN}FinishChange
      StrCpy $Recovered "An interrupted install of ${PRODUCT} $ChVersion was finished in $ChFolder."
    ${Else}
      Call ${UN}UndoChange
      ${If} $ChOld != ""
        StrCpy $Recovered "An interrupted install of ${PRODUCT} $ChVersion was undone: the installed version is back in $ChOld."
      ${Else}
        StrCpy $Recovered "An interrupted install of ${PRODUCT} $ChVersion was undone."
      ${EndIf}
    ${EndIf}
    DetailPrint "$Recovered"
    ${IfNot} ${Silent}
      MessageBox MB_OK|MB_ICONINFORMATION "$Recovered"
    ${EndIf}
  FunctionEnd
!macroend
