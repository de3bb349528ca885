; The installer of the two programs for Windows (NSIS, Unicode). Built by
; make-release.sh, which passes VERSION, OUTFILE and the generated lists of
; the files to install (FILES) and to remove (UNFILES).
Unicode true
; A 64-bit installer, like the programs: it also runs where only 64-bit
; Windows programs can (Wine's wine64).
Target amd64-unicode
!include "MUI2.nsh"

!define PRODUCT "VestrelNTP"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VestrelNTP"
; The rule lets the modules' answers (UDP broadcasts to port 60000) reach
; the configurator, and only it. The configurator's advice for an empty
; search names the same rule.
!define FIREWALL_RULE "VestrelNTP clockcfg UDP 60000"

Name "VestrelNTP 母钟设置与校时"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\VestrelNTP"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
  SetRegView 64
FunctionEnd

Section "Install"
  SetShellVarContext all
!include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\VestrelNTP母钟设置.lnk" "$INSTDIR\clockcfg.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\VestrelNTP校时Pimbra.lnk" "$INSTDIR\timesync.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\卸载.lnk" "$INSTDIR\uninstall.exe"

  nsExec::ExecToLog 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow protocol=UDP localport=60000 program="$INSTDIR\clockcfg.exe"'
  Pop $0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "VestrelNTP 母钟设置与校时"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vestrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0
  Delete "$SMPROGRAMS\${PRODUCT}\VestrelNTP母钟设置.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\VestrelNTP校时Pimbra.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\卸载.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
!include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
