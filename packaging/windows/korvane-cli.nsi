; The Windows installer of korvane-cli (and, on a Windows build machine with Qt, of Korvane.exe).
; scripts/windows-installer stages the files and runs makensis with:
;   /DVERSION=2.5 /DSTAGE=<folder with the staged files> /DFILES=<files.nsh> /DOUTFILE=<setup.exe>
;   /DWINDOW=<windeployqt's folder>   optional: adds Korvane.exe and its Qt (docs/windows.md)
; FILES defines the macros InstallFiles and RemoveFiles (and, with WINDOW, InstallWindowFiles
; and RemoveWindowFiles), one line per staged file, so the uninstaller removes exactly what was
; installed and never a file of the user's beside it.
; A 64-bit installer: korvane-cli.exe is a 64-bit program, and its Program Files and registry
; views are the 64-bit ones without redirection.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "${FILES}"

!define PRODUCT "Korvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Korvane"

!define MUI_ICON "${STAGE}/korvane.ico"
!define MUI_UNICON "${STAGE}/korvane.ico"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "korvane-cli" SecCli
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; A console in the program's folder: korvane-cli runs from there without a PATH entry.
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Korvane 命令行.lnk" "$SYSDIR\cmd.exe" \
    '/K "cd /d "$INSTDIR" && korvane-cli.exe --help"' "$INSTDIR\korvane.ico"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\卸载 Korvane.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Korvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvane.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

!ifdef WINDOW
; Korvane.exe with the Qt that windeployqt put beside it (built on Windows, docs/windows.md).
Section "Korvane" SecWindow
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  !insertmacro InstallWindowFiles
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Korvane.lnk" "$INSTDIR\Korvane.exe"
  CreateShortcut "$DESKTOP\Korvane.lnk" "$INSTDIR\Korvane.exe"
SectionEnd
!endif

Section "Uninstall"
  SetShellVarContext all
!ifdef WINDOW
  !insertmacro RemoveWindowFiles
  Delete "$SMPROGRAMS\${PRODUCT}\Korvane.lnk"
  Delete "$DESKTOP\Korvane.lnk"
!endif
  !insertmacro RemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${PRODUCT}\Korvane 命令行.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\卸载 Korvane.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  ; Only when empty: what the user put into the folder stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
