; The install's own record: every file an install wrote, with its size in
; bytes, as the values of a key beside the uninstall entry (a subkey of it,
; removed with it). By it a later run knows the folder the entry names for
; an install of Zandrel Notes even when uninstall.exe or other files of it
; are gone, and removes exactly the earlier version's files without running
; the earlier version's uninstaller. (Installs made before the record
; existed have their uninstaller run instead.)
!define RECORD_KEY "${UNINSTALL_KEY}\Files"

; Writes the record of the files just installed into $INSTDIR.
!macro RECORD_FILE REL BYTES
  WriteRegDWORD HKCU "${RECORD_KEY}" "${REL}" ${BYTES}
!macroend
!define RecordFile "!insertmacro RECORD_FILE"
!macro RECORD_WRITTEN_FILE REL
  FileOpen $R6 "$INSTDIR\${REL}" r
  FileSeek $R6 0 END $R7
  FileClose $R6
  WriteRegDWORD HKCU "${RECORD_KEY}" "${REL}" $R7
!macroend
Function WriteInstallRecord
  DeleteRegKey HKCU "${RECORD_KEY}"
  !include "${FILE_LISTS}/record_files.nsh"
  !insertmacro RECORD_WRITTEN_FILE "agent-config.json"
  !insertmacro RECORD_WRITTEN_FILE "${UNINSTALLER}"
FunctionEnd

; Pushes 1 when a record exists, else 0.
Function HasInstallRecord
  Push $0
  EnumRegValue $0 HKCU "${RECORD_KEY}" 0
  ${If} $0 != ""
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Exch $0
FunctionEnd

; In: a folder (on the stack). Out: 1 when it holds a file of the record
; with the size recorded (an install of ours, whole or damaged), else 0.
Function RecordedInstallIn
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $1 0
  ${Do}
    EnumRegValue $2 HKCU "${RECORD_KEY}" $1
    ${If} $2 == ""
      StrCpy $0 0
      ${Break}
    ${EndIf}
    ${If} ${FileExists} "$0\$2"
      ReadRegDWORD $3 HKCU "${RECORD_KEY}" $2
      ClearErrors
      FileOpen $4 "$0\$2" r
      ${IfNot} ${Errors}
        FileSeek $4 0 END $2
        FileClose $4
        ${If} $2 = $3
          StrCpy $0 1
          ${Break}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; In: a folder (on the stack). Removes from it the files the record names,
; and each folder of theirs that is then empty; nothing else.
Function RemoveRecordedFiles
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $1 0
  ${Do}
    EnumRegValue $2 HKCU "${RECORD_KEY}" $1
    ${If} $2 == ""
      ${Break}
    ${EndIf}
    Delete "$0\$2"
    IntOp $1 $1 + 1
  ${Loop}
  StrCpy $1 0
  ${Do}
    EnumRegValue $2 HKCU "${RECORD_KEY}" $1
    ${If} $2 == ""
      ${Break}
    ${EndIf}
    ${GetParent} "$0\$2" $3
    ${DoWhile} $3 != $0
      RMDir $3
      ${GetParent} $3 $3
      ${If} $3 == ""
        ${Break}
      ${EndIf}
    ${Loop}
    IntOp $1 $1 + 1
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
