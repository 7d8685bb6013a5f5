; Tillwright's Windows installer (NSIS 3, Modern UI 2). tools/package.sh builds it with:
;   makensis -DVERSION=1.2.0 -DEXE=build/windows/Tillwright.exe -DOUTFILE=... tillwright.nsi
;
; A per-user install: no administrator rights, the program in %LOCALAPPDATA%\Programs\Tillwright,
; shortcuts in the user's own Start menu and desktop, and the uninstaller registered for Windows'
; "Apps" list under HKEY_CURRENT_USER. /S installs and uninstalls silently.
;
; The owner's books live in Documents\Tillwright. Nothing here reads, moves or deletes anything
; there: not an install, not an upgrade, not an uninstall.

Unicode true
Target amd64-unicode          ; Tillwright.exe is a 64-bit program, so is its installer
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!ifndef VERSION | EXE | OUTFILE
  !error "define VERSION, EXE and OUTFILE (tools/package.sh does)"
!endif

!define PRODUCT "Tillwright"
!define PUBLISHER "Tillwright"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tillwright"
!define APP_EXE "Tillwright.exe"

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} Setup"
UninstallCaption "Remove ${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the installed copy is, even if /D= put it elsewhere.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
ShowInstDetails hide
ShowUninstDetails hide

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh

Var InstalledVersion   ; the version found in the Apps list entry, or empty
Var WelcomeText

;--------------------------------------------------------------------------------------------------
; Pages: welcome, progress, finish (with "Run Tillwright"). The uninstaller: one confirmation page
; that says the books stay, then progress.

!define MUI_ICON "../../app/resources/tillwright.ico"
!define MUI_UNICON "../../app/resources/tillwright.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "wizard.bmp"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TITLE "${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "$WelcomeText"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "${PRODUCT} is ready"
!define MUI_FINISHPAGE_TEXT "You will find ${PRODUCT} in the Start menu and on the desktop."
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} will be removed from this computer.$\r$\n$\r$\nYour books stay in Documents\${PRODUCT}: removing the program never touches them. Delete that folder yourself only if you no longer need them."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The version block that Explorer shows for the installer itself.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "© ${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "${PRODUCT}-Setup-${VERSION}.exe"

;--------------------------------------------------------------------------------------------------
; A running Tillwright holds its executable open, so files can only be replaced or removed once it
; has ended. The host has no window of its own and, after its window closes, lingers for about three
; minutes before it exits by itself; asking the owner to wait that out would look like a hang. So
; the owner closes the window (the page has saved every change by then, and the host writes
; books.json whole or not at all) and Setup ends what is left. Silent runs never end it: they stop
; before changing anything.

!macro TILLWRIGHT_RUNNING_FUNCTIONS un
; $R0 = the process id of a Tillwright.exe started from $INSTDIR, or 0
Function ${un}FindRunning
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $R0 0
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0'   ; TH32CS_SNAPPROCESS
  ${If} $0 P<> -1
    ; PROCESSENTRY32W on 64-bit Windows: 568 bytes, the process id at offset 8 and the file name
    ; (260 UTF-16 units) at offset 44.
    System::Alloc 568
    Pop $1
    System::Call '*$1(i 568)'
    System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
    ${DoWhile} $2 <> 0
      System::Call '*$1(i, i, i .r3, &v4, p, i, i, i, i, i, &w260 .r4)'
      ${If} $4 == "${APP_EXE}"
        ; PROCESS_QUERY_LIMITED_INFORMATION: enough to read where the program was started from
        System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r3) p .r5'
        ${If} $5 P<> 0
          System::Call 'kernel32::QueryFullProcessImageNameW(p r5, i 0, w .r6, *i ${NSIS_MAX_STRLEN}) i .r2'
          System::Call 'kernel32::CloseHandle(p r5)'
          ${If} $2 <> 0
          ${AndIf} $6 == "$INSTDIR\${APP_EXE}"
            StrCpy $R0 $3
            ${Break}
          ${EndIf}
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
    ${Loop}
    System::Free $1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; $R0 = 0 once no Tillwright runs from $INSTDIR; else the owner chose to leave it running
Function ${un}CloseRunning
  Push $0
  ${Do}
    Call ${un}FindRunning
    ${If} $R0 = 0
      ${Break}
    ${EndIf}
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running.$\r$\n$\r$\nClose the ${PRODUCT} window, then choose OK. Setup then ends ${PRODUCT} (it keeps running in the background for a few minutes after its window closes) and goes on. Your books are saved as you work.$\r$\n$\r$\nChoose Cancel to stop without changing anything." /SD IDCANCEL IDOK end_it
    ${Break}
    end_it:
    ; PROCESS_TERMINATE | SYNCHRONIZE
    System::Call 'kernel32::OpenProcess(i 0x100001, i 0, i R0) p .r0'
    ${If} $0 P<> 0
      System::Call 'kernel32::TerminateProcess(p r0, i 0)'
      System::Call 'kernel32::WaitForSingleObject(p r0, i 10000)'
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
  ${Loop}
  Pop $0
FunctionEnd
!macroend
!insertmacro TILLWRIGHT_RUNNING_FUNCTIONS ""
!insertmacro TILLWRIGHT_RUNNING_FUNCTIONS "un."

;--------------------------------------------------------------------------------------------------

Function .onInit
  SetShellVarContext current
  ReadRegStr $InstalledVersion HKCU "${UNINST_KEY}" "DisplayVersion"
  ${If} $InstalledVersion == ""
    StrCpy $WelcomeText "Setup will install ${PRODUCT} for you alone (no administrator rights are needed) and put it in the Start menu and on the desktop."
  ${Else}
    ${VersionCompare} "$InstalledVersion" "${VERSION}" $0
    ${If} $0 = 0
      StrCpy $WelcomeText "${PRODUCT} ${VERSION} is already installed. Setup will install it again in the same place."
    ${ElseIf} $0 = 2
      StrCpy $WelcomeText "${PRODUCT} $InstalledVersion is installed. Setup will update it to ${VERSION} in the same place."
    ${Else}
      StrCpy $WelcomeText "A newer ${PRODUCT} ($InstalledVersion) is installed. Setup will replace it with ${VERSION}."
    ${EndIf}
  ${EndIf}
  StrCpy $WelcomeText "$WelcomeText$\r$\n$\r$\nYour books in Documents\${PRODUCT} are not touched.$\r$\n$\r$\nChoose Install to go on."
FunctionEnd

Section "Install"
  Call CloseRunning
  ${If} $R0 <> 0
    Abort "${PRODUCT} is still running; nothing was changed."
  ${EndIf}

  ; The new program arrives under another name and takes the old one's place in one rename, so an
  ; error leaves the installed program as it was rather than half replaced.
  SetOutPath "$INSTDIR"
  ClearErrors
  File "/oname=${APP_EXE}.new" "${EXE}"
  ${If} ${Errors}
    Delete "$INSTDIR\${APP_EXE}.new"
    Abort "Could not write to $INSTDIR; nothing was changed."
  ${EndIf}
  Delete "$INSTDIR\${APP_EXE}"
  Rename "$INSTDIR\${APP_EXE}.new" "$INSTDIR\${APP_EXE}"
  ${If} ${Errors}
    Delete "$INSTDIR\${APP_EXE}.new"
    Abort "Could not replace $INSTDIR\${APP_EXE}; nothing was changed."
  ${EndIf}

  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0 \
    SW_SHOWNORMAL "" "Business & Accounting Manager"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0 \
    SW_SHOWNORMAL "" "Business & Accounting Manager"

  ; The entry of Windows' "Apps" list (Settings > Apps, and Programs and Features).
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "Comments" "Business & Accounting Manager"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE},0"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

;--------------------------------------------------------------------------------------------------

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Uninstall"
  Call un.CloseRunning
  ${If} $R0 <> 0
    Abort "${PRODUCT} is still running; nothing was removed."
  ${EndIf}

  ; The program goes first: if it cannot be removed, everything else stays and removing can be tried
  ; again from the Apps list.
  ClearErrors
  Delete "$INSTDIR\${APP_EXE}"
  ${If} ${Errors}
    Abort "Could not remove $INSTDIR\${APP_EXE}; nothing else was removed."
  ${EndIf}

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  ; Only the files Tillwright keeps in its program folder are removed (config.json is the optional
  ; settings file read from beside the program), and the folder only if nothing else is left in it.
  Delete "$INSTDIR\config.json"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINST_KEY}"
SectionEnd
