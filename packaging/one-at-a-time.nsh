; One installer or uninstaller of Zandrel Notes at a time, per logon: each
; holds a named mutex from its start to its end (Windows closes the handle
; when the process ends, however it ends, so a killed run blocks nothing).
; A second run that finds it held changes nothing: silent, it exits 3 at
; once; the wizard says what is running and offers Retry and Cancel.
;
; Retry rather than waiting: the other run may be a wizard left open on
; its first page, which a waiting wizard would seem to hang on for as long;
; the user sees the other window and can finish or close it.
;
; The installer runs an earlier version's uninstaller during an upgrade,
; with UNINSTALLER_BY_SETUP among its words: that one is part of the
; installer's run and takes no mutex of its own.
!define SETUP_MUTEX "ZandrelNotes_Setup_Mutex"
!define UNINSTALLER_BY_SETUP "/BY-SETUP"

!macro ONE_AT_A_TIME UN
  Var /GLOBAL SetupMutex

  ; Pushes 1 when this run now holds the mutex, 0 when another run does.
  Function ${UN}TakeSetupMutex
    Push $0
    Push $1
    System::Call 'kernel32::CreateMutexW(p 0, i 0, w "${SETUP_MUTEX}") p.r0 ?e'
    Pop $1
    ; ERROR_ALREADY_EXISTS: the handle opened another run's mutex, and
    ; keeping it would keep that mutex alive after the other run ends.
    ${If} $1 = 183
    ${AndIf} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
      StrCpy $0 0
    ${EndIf}
    ${If} $0 P<> 0
      StrCpy $SetupMutex $0
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
    Pop $1
    Exch $0
  FunctionEnd

  ; Ends this run, changing nothing, unless it is the only one.
  Function ${UN}OneAtATime
    Push $0
    ${Do}
      Call ${UN}TakeSetupMutex
      Pop $0
      ${If} $0 == 1
        ${Break}
      ${EndIf}
      ${If} ${Silent}
        SetErrorLevel ${EXIT_IN_USE}
        Quit
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Another ${PRODUCT} installer or uninstaller is running.$\r$\n$\r$\nLet it finish, or close it, then click Retry." IDRETRY again
      SetErrorLevel 1
      Quit
      again:
    ${Loop}
    Pop $0
  FunctionEnd
!macroend
