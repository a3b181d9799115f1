; The install's own record: every file an install wrote, with its size in
; bytes, as the values of a key beside the uninstall entry (RECORD_KEY, a
; subkey of it, removed with it; recovery.nsh writes it). By it a later run
; knows the folder the entry names for an install of Zandrel Notes even when
; uninstall.exe or other files of it are gone, and removes exactly the
; earlier version's files without running the earlier version's
; uninstaller. (Installs made before the record existed have their
; uninstaller run instead.)

; Writes the new version's files, with their sizes, as the change's list
; (CHANGE_FILES_KEY), from which the record is written once they are
; installed; the two files the installer writes itself get their sizes
; then.
!macro RECORD_FILE REL BYTES
  WriteRegDWORD HKCU "${CHANGE_FILES_KEY}" "${REL}" ${BYTES}
!macroend
!define RecordFile "!insertmacro RECORD_FILE"
Function WriteChangeFiles
  DeleteRegKey HKCU "${CHANGE_FILES_KEY}"
  !include "${FILE_LISTS}/record_files.nsh"
  WriteRegDWORD HKCU "${CHANGE_FILES_KEY}" "agent-config.json" 0
  WriteRegDWORD HKCU "${CHANGE_FILES_KEY}" "${UNINSTALLER}" 0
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
