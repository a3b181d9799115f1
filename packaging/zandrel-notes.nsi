; The Zandrel Notes installer: a per-user install (no administrator rights)
; into %LOCALAPPDATA%\Programs\Zandrel Notes, a Start-menu shortcut, an
; uninstall entry under the current user's key, and agent-config.json, the
; MCP server entry of this install for an AI agent host. Exit codes of a
; silent run: product.nsh.
;
; Built by packaging/make-packages.sh, which defines:
;   VERSION          the product version, e.g. 1.0.0+2929
;   VERSION_NUMBERS  the same as four numbers, e.g. 1.0.0.2929
;   PAYLOAD          the folder of the files to install (the bundle)
;   FILE_LISTS       the folder of install_files.nsh and uninstall_files.nsh,
;                    written from PAYLOAD
;   UNINSTALLER_FILE the uninstaller to install (built by uninstaller.nsi)
;   OUTFILE          the installer to write
;   ART              the folder of the icon and pictures (make-art.sh)
;   SIGN_COMMAND     (only when signing) signs the file named after it
;
; An upgrade changes nothing until it knows it can finish: it checks that
; nothing runs from the folder and that the folder and every file it
; replaces can be written, then moves the earlier install aside (one rename
; of its folder), writes the new version into a fresh folder, and only then
; lets the earlier version's uninstaller remove it from where it was moved
; and brings the user's own files back. Any failure before that point
; removes what was written and moves the earlier install back.

!define FILE_DESCRIPTION "Zandrel Notes Setup"
; The uninstaller is built by uninstaller.nsi, with a version block of its
; own.
!define MULTIUSER_NOUNINSTALL
!include "${__FILEDIR__}/product.nsh"
!include "${__FILEDIR__}/readiness.nsh"
!include "${__FILEDIR__}/install-folder.nsh"
!include "${__FILEDIR__}/recovery.nsh"
!include "${__FILEDIR__}/install-record.nsh"
!include "${FILE_LISTS}/installed_size.nsh"

; Only a marker: .onInit sets the folder. Its last part, "Zandrel Notes",
; is added to a folder picked with Browse..., as Windows installers do,
; unless that folder already ends with it.
!define NO_FOLDER_GIVEN "\${PRODUCT}"
InstallDir "${NO_FOLDER_GIVEN}"
OutFile "${OUTFILE}"

!ifdef SIGN_COMMAND
  ; The installer is signed once it is written (make-packages.sh signs the
  ; uninstaller before it is packed).
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif

!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION} on this computer for you alone: the notes application and zandrel_mcp.exe, the bridge through which AI agents reach your notes. No administrator rights are needed.$\r$\n$\r$\nAn installed version is replaced; your notes are kept.$\r$\n$\r$\nClick Next to continue."
!define MUI_FINISHPAGE_RUN "$INSTDIR\zandrelnotes.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Zandrel Notes"
!define MUI_FINISHPAGE_TEXT "${PRODUCT} is installed on this computer.$\r$\n$\r$\nTo connect an AI agent, add the server entry in this file to the agent's MCP configuration:$\r$\n$INSTDIR\agent-config.json"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow

!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_LANGUAGE "English"

; The path of agent-config.json may be long (a deep folder, a long user
; name): the finish page's text gets twice its height and the check box
; moves down by as much, so that no line of it is hidden.
Function FinishShow
  System::Call '*(i, i, i, i) p.r0'
  System::Call 'user32::GetWindowRect(p $mui.FinishPage.Text, p r0)'
  System::Call 'user32::MapWindowPoints(p 0, p $mui.FinishPage, p r0, i 2)'
  System::Call '*$0(i.r1, i.r2, i.r3, i.r4)'
  IntOp $5 $4 - $2
  IntOp $6 $5 * 2
  IntOp $7 $3 - $1
  ; SWP_NOMOVE | SWP_NOZORDER
  System::Call 'user32::SetWindowPos(p $mui.FinishPage.Text, p 0, i 0, i 0, i r7, i r6, i 6)'
  System::Call 'user32::GetWindowRect(p $mui.FinishPage.Run, p r0)'
  System::Call 'user32::MapWindowPoints(p 0, p $mui.FinishPage, p r0, i 2)'
  System::Call '*$0(i.r1, i.r2)'
  IntOp $2 $2 + $5
  ; SWP_NOSIZE | SWP_NOZORDER
  System::Call 'user32::SetWindowPos(p $mui.FinishPage.Run, p 0, i r1, i r2, i 0, i 0, i 5)'
  System::Free $0
FunctionEnd

; The earlier install's folder ("" when there is none), and where it was
; moved for the upgrade ("" while it is where it was).
Var OldDir
Var Aside
; "1" while a failure can still be undone by removing what was written.
Var Undoable
; For a first install: the outermost folder this run created for $INSTDIR.
Var CreatedFolder

!insertmacro READINESS_CHECKS ""
!insertmacro ONE_AT_A_TIME ""
!insertmacro RECOVERY ""

; The earlier install this one replaces: the folder its uninstall entry
; names, when its uninstaller is there or it holds a file of the install's
; record (a damaged install, which the new one then repairs).
Function FindEarlierInstall
  ReadRegStr $OldDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $OldDir == ""
  ${OrIfNot} ${FileExists} "$OldDir\*.*"
    StrCpy $OldDir ""
  ${ElseIfNot} ${FileExists} "$OldDir\${UNINSTALLER}"
    Push $OldDir
    Call RecordedInstallIn
    Pop $0
    ${If} $0 != 1
      StrCpy $OldDir ""
    ${EndIf}
  ${EndIf}
FunctionEnd

; Everything the install needs, checked before it changes anything: the
; earlier install's folder and the target folder (made for the test and
; removed again when it is new; its parent must take a new folder when the
; earlier install there is moved aside). Sets ReadyCode and ReadyMessage.
Function ReadyToInstall
  Call FindEarlierInstall
  ${If} $OldDir != ""
  ${AndIf} $OldDir != $INSTDIR
    Push $OldDir
    Call CheckReady
    ${If} $ReadyCode != 0
      Return
    ${EndIf}
  ${EndIf}
  Push $INSTDIR
  Call CheckReady
  ${If} $ReadyCode != 0
    Return
  ${EndIf}
  ; Only an earlier install's folder, or an empty or new one: the install
  ; never replaces or removes a file it did not put there.
  ${If} $OldDir != $INSTDIR
    FindFirst $5 $6 "$INSTDIR\*.*"
    ${Do}
      ${If} $6 != "."
      ${AndIf} $6 != ".."
        ${Break}
      ${EndIf}
      FindNext $5 $6
    ${Loop}
    FindClose $5
    ${If} $6 != ""
      StrCpy $ReadyCode ${EXIT_FOLDER_NOT_EMPTY}
      StrCpy $ReadyMessage "This folder already holds other files:$\r$\n$INSTDIR$\r$\n$\r$\nChoose an empty folder, or a new one (such as one ending in \${PRODUCT})."
      Return
    ${EndIf}
  ${EndIf}
  ${GetParent} $INSTDIR $5
  ${If} ${FileExists} "$INSTDIR\*.*"
    ${If} $OldDir == $INSTDIR
      Push $5
      Call FolderWritable
      Pop $6
    ${Else}
      StrCpy $6 1
    ${EndIf}
  ${Else}
    Call CreateTargetFolder
    ${If} ${FileExists} "$INSTDIR\*.*"
      Push $INSTDIR
      Call FolderWritable
      Pop $6
    ${Else}
      StrCpy $6 0
    ${EndIf}
    Call RemoveCreatedFolders
  ${EndIf}
  ${If} $6 != 1
    StrCpy $ReadyCode ${EXIT_NOT_WRITABLE}
    StrCpy $ReadyMessage "${PRODUCT} cannot be installed here: the folder cannot be written to.$\r$\n$INSTDIR$\r$\n$\r$\nChoose a folder of your own, or ask your administrator for access."
  ${EndIf}
FunctionEnd

; Creates $INSTDIR and any folders above it that are missing, and remembers
; the outermost one made.
Function CreateTargetFolder
  StrCpy $CreatedFolder ""
  StrCpy $0 $INSTDIR
  ${DoUntil} ${FileExists} "$0\*.*"
    StrCpy $CreatedFolder $0
    ${GetParent} $0 $1
    ${If} $1 == $0
    ${OrIf} $1 == ""
      ${Break}
    ${EndIf}
    StrCpy $0 $1
  ${Loop}
  ClearErrors
  CreateDirectory "$INSTDIR"
FunctionEnd

; Removes the folders CreateTargetFolder made, where they are empty.
Function RemoveCreatedFolders
  ${If} $CreatedFolder == ""
    Return
  ${EndIf}
  StrCpy $0 $INSTDIR
  ${Do}
    RMDir $0
    ${If} $0 == $CreatedFolder
      ${Break}
    ${EndIf}
    ${GetParent} $0 $0
  ${LoopUntil} $0 == ""
  StrCpy $CreatedFolder ""
FunctionEnd

Function .onInit
  ; /? shows how to run the installer from a command line, and changes
  ; nothing.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/?" $1
  ${IfNot} ${Errors}
    MessageBox MB_OK|MB_ICONINFORMATION "${PRODUCT} ${VERSION} Setup$\r$\n$\r$\nzandrel-notes-setup.exe [/S] [/D=folder]$\r$\n$\r$\n/S$\tinstalls (or upgrades) without questions, for you alone$\r$\n/D=$\tthe install folder, a full path; it comes last, quoted or not$\r$\n$\r$\nExit codes of a silent run: 0 done, 2 stopped by an error, 3 in use, 4 the folder cannot be written to, 5 the folder holds other files, 6 the folder given with /D= cannot be used." /SD IDOK
    SetErrorLevel 0
    Quit
  ${EndIf}
  Call OneAtATime
  ; Before anything else, and before the entry is read for the folder: a
  ; change an earlier run left unfinished is finished or undone.
  Call RecoverChange
  !insertmacro MULTIUSER_INIT
  ; /D=<folder> on the command line wins over the default and over the
  ; previous install's folder, or the run ends, changing nothing.
  Call GivenFolderWords
  Pop $0
  ${IfNot} ${Errors}
    Push $0
    Call CheckInstallFolder
    ${If} $FolderProblem != ""
      SetErrorLevel ${EXIT_FOLDER_REFUSED}
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} cannot be installed into the folder given with /D=:$\r$\n$0$\r$\n$\r$\n$FolderProblem" /SD IDOK
      Quit
    ${EndIf}
    StrCpy $INSTDIR $CheckedFolder
  ${EndIf}
FunctionEnd

; The wizard goes on only when the install can finish; otherwise it says
; what is in the way and offers Retry and Cancel (back to the folder page).
; A folder that can never be used gets OK alone.
Function DirectoryLeave
  Push $INSTDIR
  Call CheckInstallFolder
  ${If} $FolderProblem != ""
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PRODUCT} cannot be installed into this folder:$\r$\n$INSTDIR$\r$\n$\r$\n$FolderProblem"
    Abort
  ${EndIf}
  StrCpy $INSTDIR $CheckedFolder
  ; Browse... adds "Zandrel Notes" to the folder picked unless the picker
  ; calls that folder "Zandrel Notes"; some pickers (Wine's) name it by its
  ; whole path, and a folder already named so gets a second one. Looked at
  ; by its path: a "Zandrel Notes" inside an existing "Zandrel Notes" that
  ; does not exist yet is the outer one.
  ${GetParent} $INSTDIR $0
  ${GetFileName} $0 $1
  ${GetFileName} $INSTDIR $2
  ${If} $1 == "${PRODUCT}"
  ${AndIf} $2 == "${PRODUCT}"
  ${AndIf} ${FileExists} "$0\*.*"
  ${AndIfNot} ${FileExists} "$INSTDIR"
    StrCpy $INSTDIR $0
  ${EndIf}
  ; The folder field (1019) says so too: NSIS reads the install folder from
  ; it again.
  FindWindow $0 "#32770" "" $HWNDPARENT
  GetDlgItem $0 $0 1019
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$INSTDIR"
  ${Do}
    Call ReadyToInstall
    ${If} $ReadyCode == 0
      Return
    ${EndIf}
    ; Retry cannot help a folder of other files: another one is chosen.
    ${If} $ReadyCode == ${EXIT_FOLDER_NOT_EMPTY}
      MessageBox MB_OK|MB_ICONEXCLAMATION "$ReadyMessage"
      Abort
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$ReadyMessage" IDRETRY +2
    Abort
  ${Loop}
FunctionEnd

; Undoes an install that failed before the earlier version was removed:
; removes what was written (nothing else: the folder is new, or held only
; what this install put there) and moves the earlier install back.
Function UndoInstall
  ${If} $Undoable != 1
    Return
  ${EndIf}
  StrCpy $Undoable ""
  DetailPrint "Undoing the changes"
  ; The working folder (set by SetOutPath) cannot be removed.
  SetOutPath "$TEMP"
  Call UndoChange
  ${If} $Aside != ""
  ${AndIf} ${FileExists} "$Aside\*.*"
    DetailPrint "The installed version is kept in $Aside"
  ${EndIf}
FunctionEnd

; Ends the install with an exit code and a message, undoing what was done.
!macro FAIL CODE MESSAGE
  Call UndoInstall
  SetErrorLevel ${CODE}
  DetailPrint "${MESSAGE}"
  Abort "${MESSAGE}"
!macroend

; The wizard's Abort on a file that cannot be written ends the section at
; once; what it wrote is undone here.
Function .onInstFailed
  Call UndoInstall
FunctionEnd

; Writes agent-config.json, the MCP server entry of this install, ready to
; paste into an agent host's configuration: JSON in UTF-8 without a
; byte-order mark, whatever letters the folder's path holds; in JSON every
; backslash of the path is doubled (a Windows path holds no quote or
; control character). Sets the error flag when it cannot.
Function WriteAgentConfig
  ${WordReplace} "$INSTDIR\zandrel_mcp.exe" "\" "\\" "+" $R2
  StrCpy $R3 '{$\r$\n  "mcpServers": {$\r$\n    "zandrel-notes": {$\r$\n      "command": "$R2",$\r$\n      "env": { "ZANDREL_USE_KEYCHAIN": "1" }$\r$\n    }$\r$\n  }$\r$\n}$\r$\n'
  ; CP_UTF8; the length counts the terminating zero, which is not written.
  System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w R3, i -1, p 0, i 0, p 0, p 0) i.R4'
  System::Alloc $R4
  Pop $R5
  System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w R3, i -1, p R5, i R4, p 0, p 0) i.R4'
  IntOp $R4 $R4 - 1
  ClearErrors
  FileOpen $R6 "$INSTDIR\agent-config.json" w
  ${IfNot} ${Errors}
    System::Call 'kernel32::WriteFile(p R6, p R5, i R4, *i .R7, p 0) i.R8'
    FileClose $R6
    ${If} $R8 == 0
    ${OrIf} $R7 != $R4
    ${OrIf} $R4 < 1
      SetErrors
    ${EndIf}
  ${EndIf}
  System::Free $R5
FunctionEnd

Section "Install"
  Call ReadyToInstall
  ${If} $ReadyCode != 0
    SetErrorLevel $ReadyCode
    DetailPrint "$ReadyMessage"
    Abort "Nothing was changed."
  ${EndIf}

  ; An earlier install in this folder is moved aside whole, so that it can
  ; be moved back if this install fails; the folder is then written anew.
  StrCpy $Aside ""
  ${If} $OldDir == $INSTDIR
    StrCpy $Aside "$INSTDIR.previous"
    StrCpy $0 1
    ${While} ${FileExists} "$Aside"
      IntOp $0 $0 + 1
      StrCpy $Aside "$INSTDIR.previous$0"
    ${EndWhile}
  ${EndIf}
  ; The outermost folder a first install creates.
  StrCpy $CreatedFolder ""
  StrCpy $0 $INSTDIR
  ${DoUntil} ${FileExists} "$0\*.*"
    StrCpy $CreatedFolder $0
    ${GetParent} $0 $1
    ${If} $1 == $0
    ${OrIf} $1 == ""
      ${Break}
    ${EndIf}
    StrCpy $0 $1
  ${Loop}

  ; The record of this change, before its first change (recovery.nsh).
  StrCpy $ChFolder $INSTDIR
  StrCpy $ChOld $OldDir
  StrCpy $ChAside $Aside
  StrCpy $ChCreated $CreatedFolder
  StrCpy $ChVersion "${VERSION}"
  StrCpy $ChStep "writing"
  DeleteRegKey HKCU "${CHANGE_ROOT_KEY}"
  Call WriteChangeFiles
  WriteRegStr HKCU "${CHANGE_KEY}" "OldFolder" $ChOld
  WriteRegStr HKCU "${CHANGE_KEY}" "Aside" $ChAside
  WriteRegStr HKCU "${CHANGE_KEY}" "Created" $ChCreated
  WriteRegStr HKCU "${CHANGE_KEY}" "Version" $ChVersion
  WriteRegStr HKCU "${CHANGE_KEY}" "Step" $ChStep
  ; Written last: a record without it is one cut short before any change.
  WriteRegStr HKCU "${CHANGE_KEY}" "Folder" $ChFolder

  ${If} $Aside != ""
    DetailPrint "Moving the installed version aside"
    ClearErrors
    Rename "$INSTDIR" "$Aside"
    ${If} ${Errors}
      StrCpy $Aside ""
      DeleteRegKey HKCU "${CHANGE_ROOT_KEY}"
      SetErrorLevel ${EXIT_IN_USE}
      DetailPrint "Another program has $INSTDIR or a file in it open."
      Abort "Nothing was changed."
    ${EndIf}
  ${EndIf}

  StrCpy $Undoable 1
  ClearErrors
  CreateDirectory "$INSTDIR"
  !include "${FILE_LISTS}/install_files.nsh"
  File "/oname=$INSTDIR\${UNINSTALLER}" "${UNINSTALLER_FILE}"
  ; (A file that could not be written, in a silent run, only sets the error
  ; flag, which WriteAgentConfig clears before it sets its own.)
  ${IfNot} ${Errors}
    Call WriteAgentConfig
  ${EndIf}
  ${If} ${Errors}
    !insertmacro FAIL ${EXIT_ERROR} "A file could not be written; nothing was changed."
  ${EndIf}

  ; The new version is complete: from here on an interrupted run is
  ; finished, not undone. The earlier one is removed from where it now is,
  ; and the user's own files in its folder come back into the new one.
  ${If} $OldDir != ""
    StrCpy $0 $OldDir
    ${If} $Aside != ""
      StrCpy $0 $Aside
    ${EndIf}
    DetailPrint "Removing the earlier version"
    Call HasInstallRecord
    Pop $R1
    ${If} $R1 != 1
      ; Uninstallers up to 1.0.0+2929 keep no record and take their folder
      ; from the entry's InstallLocation, not from _?=: the entry names
      ; where it now is. (It deletes the entry's key: the change's record
      ; lies elsewhere.)
      WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$0"
      WriteRegStr HKCU "${CHANGE_KEY}" "Step" "removing"
      ExecWait '"$0\${UNINSTALLER}" /S ${UNINSTALLER_BY_SETUP} _?=$0' $R1
      ${If} $R1 != 0
        ${If} $R1 == ${EXIT_IN_USE}
          !insertmacro FAIL ${EXIT_IN_USE} "The installed version is in use; nothing was changed."
        ${EndIf}
        DetailPrint "The earlier version's uninstaller ended with $R1"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  StrCpy $Undoable ""
  StrCpy $ChStep "removing"
  WriteRegStr HKCU "${CHANGE_KEY}" "Step" "removing"
  ; Its record names its files: they are removed here (its uninstaller may
  ; be gone), then the entry, the shortcut and the record are written.
  Call FinishChange
SectionEnd
