; The Windows installer of Kivotos (NSIS), built by scripts/windows/installer.sh, which
; defines VERSION, PUBLISHER, STAGE (the package folder), OUTFILE and FILES (the list of
; the package's files, generated from that folder).
;
; A per-user install: no administrator, into %LOCALAPPDATA%\Programs\Kivotos unless the
; user picks another folder. The program's folder is also its data folder (clients.csv,
; state.json, the client folders), so the uninstaller deletes exactly the files this
; installer put there and never the folder's other content.
; 64-bit, as the program is (and Wine here runs 64-bit programs only).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivotos"
!define UNINSTALLER "uninstall.exe"

Name "Kivotos"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kivotos"
; An update goes where the installed version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Kivotos ${VERSION}"

VIProductVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=1032 "ProductName" "Kivotos"
VIAddVersionKey /LANG=1032 "FileDescription" "Εγκατάσταση του Kivotos"
VIAddVersionKey /LANG=1032 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1032 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1032 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1032 "ProductVersion" "${VERSION}"

!define MUI_ICON "${STAGE}/app_icon.ico"
!define MUI_UNICON "${STAGE}/app_icon.ico"
!define MUI_ABORTWARNING

!define MUI_LICENSEPAGE_TEXT_TOP "Διάβασε τους όρους χρήσης. Η εγκατάσταση προχωρά μόνο αν τους αποδεχτείς."
!insertmacro MUI_PAGE_LICENSE "${STAGE}/ΟΡΟΙ_ΧΡΗΣΗΣ.txt"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "Ο φάκελος του προγράμματος είναι και ο φάκελος των δεδομένων του (clients.csv, state.json, φάκελοι πελατών). Για νέα έκδοση διάλεξε τον ίδιο φάκελο: τα δεδομένα μένουν ως έχουν."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\kivotos.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Άνοιγμα του Kivotos"
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "Αφαιρούνται μόνο τα αρχεία του προγράμματος. Τα δεδομένα σου (clients.csv, office.json, state.json και τα αντίγραφά του, τα αρχεία καταγραφής και οι φάκελοι των πελατών) μένουν στον φάκελο."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Greek"

Section "Kivotos (απαραίτητο)" SecProgram
  SectionIn RO
  SetShellVarContext current
  ; An older version goes first, by its own uninstaller: it deletes its own files (a
  ; library this version no longer ships among them) and leaves the data as they are.
  ; Only ours, in the folder our entry names: a folder the user picked may hold another
  ; program's uninstaller.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
  ${AndIf} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    CopyFiles /SILENT "$INSTDIR\${UNINSTALLER}" "$PLUGINSDIR\old-${UNINSTALLER}"
    ExecWait '"$PLUGINSDIR\old-${UNINSTALLER}" /S _?=$INSTDIR'
  ${EndIf}
  SetOutPath "$INSTDIR"
  SetOverwrite on
  !include "${FILES}.install.nsh"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Kivotos.lnk" "$INSTDIR\kivotos.exe" "" "$INSTDIR\kivotos.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kivotos"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kivotos.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Συντόμευση στην επιφάνεια εργασίας" SecDesktop
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\Kivotos.lnk" "$INSTDIR\kivotos.exe" "" "$INSTDIR\kivotos.exe" 0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "Το πρόγραμμα και οι βιβλιοθήκες του, με συντόμευση στο μενού Έναρξη."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "Μια συντόμευση του Kivotos στην επιφάνεια εργασίας."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  InitPluginsDir
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  ; Exactly the files of this version, by the list made when it was built; a folder goes
  ; only when nothing else is left in it, so the data folder stays whenever it holds data.
  !include "${FILES}.uninstall.nsh"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Kivotos.lnk"
  Delete "$DESKTOP\Kivotos.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
