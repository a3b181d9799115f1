; The install folder given with /D=, taken as given or refused, never
; ignored, and the same rules for a folder typed or picked in the wizard.
;
; NSIS itself only reads "/D=" after a space, and silently falls back on the
; default folder when what follows is no valid install path (a relative
; path, a drive's top): an administrator's script would be told success for
; an install that is not where it asked. So the installer reads the command
; line itself (GetCommandLineW: NSIS keeps its own copy, cut at /D=): /D=
; comes last, and everything after it, quoted or not, names the folder; a
; quoted "/D=..." counts too.
;
; A folder is refused (exit code 6, nothing changed) when it is no full
; path (C:\... or \\server\share\...), holds characters no Windows path may
; hold, names an existing file, a drive's or a share's top, Windows' own
; folder or anything in it, or one of the system's and the user's shell
; folders themselves (Program Files, ProgramData, Users, the profile,
; AppData, Desktop, Documents).

; The outcome of CheckInstallFolder: the folder as a full path (".."
; resolved, no trailing backslash), or why it cannot be used ("" when it
; can).
Var CheckedFolder
Var FolderProblem

; Out (on the stack): the words after /D= on the command line, or "" with
; the error flag set when there is no /D=.
Function GivenFolderWords
  Push $0
  Push $1
  Push $2
  Push $3
  System::Call 'kernel32::GetCommandLineW() w.r0'
  StrLen $3 $0
  ; Past the program's own name (quoted, it may hold " /D=").
  StrCpy $2 0
  StrCpy $1 $0 1
  ${If} $1 == '"'
    StrCpy $2 1
    ${DoWhile} $2 < $3
      StrCpy $1 $0 1 $2
      IntOp $2 $2 + 1
      ${If} $1 == '"'
        ${Break}
      ${EndIf}
    ${Loop}
  ${EndIf}
  StrCpy $1 ""
  ClearErrors
  ${DoWhile} $2 < $3
    StrCpy $1 $0 4 $2
    ${If} $1 == " /D="
      IntOp $2 $2 + 4
      StrCpy $1 $0 "" $2
      ${Break}
    ${EndIf}
    StrCpy $1 $0 5 $2
    ${If} $1 == ' "/D='
      IntOp $2 $2 + 5
      StrCpy $1 $0 "" $2
      ; The closing quote (with any spaces after it).
      ${Do}
        StrCpy $0 $1 1 -1
        ${If} $0 != " "
          ${Break}
        ${EndIf}
        StrCpy $1 $1 -1
      ${Loop}
      ${If} $0 == '"'
        StrCpy $1 $1 -1
      ${EndIf}
      ${Break}
    ${EndIf}
    StrCpy $1 ""
    IntOp $2 $2 + 1
  ${Loop}
  ${If} $2 >= $3
  ${AndIf} $1 == ""
    SetErrors
  ${EndIf}
  Pop $3
  Pop $2
  Pop $0
  Exch $1
FunctionEnd

; Refuses a shell folder itself (not what is inside it).
!macro REFUSE_SHELL_FOLDER FOLDER
  ${If} $FolderProblem == ""
  ${AndIf} "${FOLDER}" != ""
  ${AndIf} $CheckedFolder == "${FOLDER}"
    StrCpy $FolderProblem "It is a folder of the system or of your account, not one for a program of its own."
  ${EndIf}
!macroend

; In (on the stack): a folder as given. Sets CheckedFolder and FolderProblem.
Function CheckInstallFolder
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $FolderProblem ""
  StrCpy $CheckedFolder ""
  ; Trailing spaces, and quotes around the whole.
  ${Do}
    StrCpy $1 $0 1 -1
    ${If} $1 != " "
      ${Break}
    ${EndIf}
    StrCpy $0 $0 -1
  ${Loop}
  StrCpy $1 $0 1
  StrCpy $2 $0 "" -1
  ${If} $1 == '"'
  ${AndIf} $2 == '"'
    StrCpy $0 $0 -1 1
  ${EndIf}
  ${WordReplace} $0 "/" "\" "+" $0

  ; A full path: a drive letter, a colon and a backslash, or a share
  ; (\\server\share\...), not a device path (\\?\, \\.\).
  StrCpy $1 $0 1
  StrCpy $2 $0 2 1
  StrCpy $3 $0 3 1
  ${If} $0 == ""
    StrCpy $FolderProblem "No folder is named."
  ${ElseIf} $2 == ":\"
    ; (A drive's letter; one that is no drive fails at the first write.)
  ${ElseIf} $1 == "\"
  ${AndIf} $2 == "\"
    StrCpy $2 $0 1 2
    ${If} $2 == "?"
    ${OrIf} $2 == "."
    ${OrIf} $2 == "\"
    ${OrIf} $2 == ""
      StrCpy $FolderProblem "It is not a folder's path."
    ${EndIf}
  ${Else}
    StrCpy $FolderProblem "It is not a full path, such as C:\Tools\${PRODUCT}."
  ${EndIf}

  ; No character a Windows path may not hold (a colon only after the
  ; drive's letter).
  ${If} $FolderProblem == ""
    StrLen $3 $0
    StrCpy $2 0
    ${DoWhile} $2 < $3
      StrCpy $1 $0 1 $2
      ${If} $2 == 1
        StrCpy $1 ""
      ${EndIf}
      ${If} $1 == "<"
      ${OrIf} $1 == ">"
      ${OrIf} $1 == '"'
      ${OrIf} $1 == "|"
      ${OrIf} $1 == "?"
      ${OrIf} $1 == "*"
      ${OrIf} $1 == ":"
        StrCpy $FolderProblem "A Windows folder's name cannot hold the character $1."
        ${Break}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
  ${EndIf}

  ; The full path, with "." and ".." resolved, and no trailing backslash.
  ${If} $FolderProblem == ""
    System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i.r2'
    ${If} $2 = 0
    ${OrIf} $2 >= ${NSIS_MAX_STRLEN}
      StrCpy $FolderProblem "It is not a folder's path."
    ${Else}
      ${Do}
        StrCpy $2 $1 1 -1
        ${If} $2 != "\"
          ${Break}
        ${EndIf}
        StrCpy $1 $1 -1
      ${Loop}
      StrCpy $CheckedFolder $1
    ${EndIf}
  ${EndIf}

  ; Not a drive's top (C:), nor a share's (\\server\share).
  ${If} $FolderProblem == ""
    StrCpy $1 $CheckedFolder 2
    ${If} $1 == "\\"
      StrCpy $1 $CheckedFolder "" 2
      ${WordFind} $1 "\" "#" $2
      ${If} $2 == $1
      ${OrIf} $2 < 3
        StrCpy $FolderProblem "It is the top of a network share. Name a folder in it, such as $CheckedFolder\${PRODUCT}."
      ${EndIf}
    ${Else}
      StrLen $1 $CheckedFolder
      ${If} $1 <= 2
        StrCpy $FolderProblem "It is the top of a drive. Name a folder on it, such as $CheckedFolder\${PRODUCT}."
      ${EndIf}
    ${EndIf}
  ${EndIf}

  ${If} $FolderProblem == ""
  ${AndIf} ${FileExists} "$CheckedFolder"
  ${AndIfNot} ${FileExists} "$CheckedFolder\*.*"
    StrCpy $FolderProblem "It is a file, not a folder."
  ${EndIf}

  ; Not Windows' folder, nor anything inside it.
  ${If} $FolderProblem == ""
    StrLen $1 $WINDIR
    StrCpy $2 $CheckedFolder $1
    StrCpy $3 $CheckedFolder 1 $1
    ${If} $2 == $WINDIR
      ${If} $3 == ""
      ${OrIf} $3 == "\"
        StrCpy $FolderProblem "It is a folder of Windows."
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ReadEnvStr $1 "ProgramData"
  ${GetParent} $PROFILE $2
  !insertmacro REFUSE_SHELL_FOLDER $PROGRAMFILES64
  !insertmacro REFUSE_SHELL_FOLDER $PROGRAMFILES32
  !insertmacro REFUSE_SHELL_FOLDER $1
  !insertmacro REFUSE_SHELL_FOLDER $2
  !insertmacro REFUSE_SHELL_FOLDER $PROFILE
  !insertmacro REFUSE_SHELL_FOLDER $APPDATA
  !insertmacro REFUSE_SHELL_FOLDER $LOCALAPPDATA
  !insertmacro REFUSE_SHELL_FOLDER $DESKTOP
  !insertmacro REFUSE_SHELL_FOLDER $DOCUMENTS
  !insertmacro REFUSE_SHELL_FOLDER "$LOCALAPPDATA\Programs"
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
