; What the installer (zandrel-notes.nsi) and the uninstaller (uninstaller.nsi)
; share: the product's names, the exit codes of a silent run, the version
; block, the per-user mode and the wizard's face. Each script defines
; FILE_DESCRIPTION, how its program describes itself, before including this.
;
; Exit codes of a silent run (/S), for the installer and the uninstaller:
;   0  done
;   1  cancelled by the user (wizard only)
;   2  stopped by an error: an earlier version is left as it was, a first
;      install leaves nothing behind
;   3  Zandrel Notes, its agent bridge (started by an AI agent application)
;      or another program uses the install folder: nothing was changed;
;      close it and run again
;   4  the install folder cannot be written to: nothing was changed
;   5  the install folder holds other files and is no earlier install of
;      Zandrel Notes: nothing was changed; choose an empty or new folder
;   6  the folder given with /D= cannot be used (no full path, a file, a
;      drive's top, a folder of Windows or of the system; install-folder.nsh):
;      nothing was changed
;   3 is also the code of a run that finds another installer or uninstaller
;   running (one-at-a-time.nsh).

Target amd64-unicode
SetCompressor /SOLID lzma
ManifestSupportedOS Win10
ManifestDPIAware true

!define PRODUCT "Zandrel Notes"
!define PUBLISHER "Kestavon LLC"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "uninstall.exe"
; A copy of the uninstaller under this name, in the temporary folder, only
; removes the uninstaller's file once the uninstaller has ended.
!define UNINSTALLER_CLEANUP "zandrel-notes-uninstall-cleanup.exe"
; The running program holds this mutex (its single-instance guard) for as
; long as it runs.
!define RUNNING_MUTEX "ZandrelNotes_SingleInstance_Mutex"
!define EXIT_ERROR 2
!define EXIT_IN_USE 3
!define EXIT_NOT_WRITABLE 4
!define EXIT_FOLDER_NOT_EMPTY 5
!define EXIT_FOLDER_REFUSED 6

; The wizard's title and pages name the version.
Name "${PRODUCT} ${VERSION}"
BrandingText "${PUBLISHER}"

; The version block names no copyright holder, as the program's own does.
!pragma warning disable 9100
VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${FILE_DESCRIPTION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

; Per user only: no elevation is asked for (asInvoker), and the install goes
; into the user's own program folder. A previous install's folder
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
!include "${__FILEDIR__}/one-at-a-time.nsh"

!define MUI_ABORTWARNING
!define MUI_ICON "${ART}\zandrel-notes.ico"
!define MUI_UNICON "${ART}\zandrel-notes.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${ART}\wizard.bmp"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${ART}\header.bmp"
!define MUI_HEADERIMAGE_UNBITMAP "${ART}\header.bmp"
