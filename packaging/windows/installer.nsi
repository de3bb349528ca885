; The installer of the two programs for Windows (NSIS 3.08 or later, Unicode).
; Built by make-release.sh, which passes VERSION, OUTFILE, the generated
; lists of the files to install (FILES) and to remove (UNFILES), ICON (the
; configurator's .ico), LICENSE_FILE (our terms, shown on a page that asks
; for no acceptance), NOTICES (the notices' file name in the folder),
; COMPANY and COPYRIGHT (the version resource of the installer and of the
; uninstaller), and SIGN, the command that signs a Windows program in place,
; when the release is signed.
;
; Switches beside NSIS's own (/S silent, /D=folder last): /PATH adds the
; install folder to the system PATH. Exit status: 0 done; 1 cancelled; 2
; aborted; 3 clockcfg or timesync (a window or a console twin) still runs
; from the install folder (the silent run, which asks nobody; the window asks
; to close them); 4 the installed older version could not be removed; 5
; Windows older than Windows 10 version 1809 (build 17763), which the
; programs' Qt does not support. In silent mode every problem
; is written to %TEMP%\VestrelNTP-setup.log.
Unicode true
; A 64-bit installer, like the programs: it also runs where only 64-bit
; Windows programs can (Wine's wine64).
Target amd64-unicode
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "StrFunc.nsh"
!include "WinMessages.nsh"
!include "WinVer.nsh"
${StrStr}
${UnStrRep}

!define PRODUCT "VestrelNTP"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VestrelNTP"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; The rule lets the modules' answers (UDP broadcasts to port 60000) reach
; the configurator, and only it. The configurator's advice for an empty
; search names the same rule.
!define FIREWALL_RULE "VestrelNTP clockcfg UDP 60000"
!define FIREWALL_ADD 'netsh advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow protocol=UDP localport=60000'
!define LOG_FILE "$TEMP\VestrelNTP-setup.log"
; NSIS strings hold NSIS_MAX_STRLEN characters: a longer PATH is left alone
; rather than written back cut short.
!define /math PATH_ROOM ${NSIS_MAX_STRLEN} - 2
!define EXIT_RUNNING 3
!define EXIT_OLD_VERSION 4
!define EXIT_OLD_WINDOWS 5
; Qt 6.4's oldest Windows: Windows 10 version 1809.
!define MIN_WINDOWS_BUILD 17763

!ifdef SIGN
  ; The installer and the uninstaller it writes, each signed once written.
  !finalize '${SIGN} "%1"' = 0
  !uninstfinalize '${SIGN} "%1"' = 0
!endif

Name "VestrelNTP 母钟设置与校时"
OutFile "${OUTFILE}"
; What Explorer's properties and UAC's prompt show for the installer and
; the uninstaller it writes.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "CompanyName" "${COMPANY}"
; NSIS writes the uninstaller with the installer's resources: one description for both.
VIAddVersionKey /LANG=2052 "FileDescription" "VestrelNTP 母钟设置与校时 安装与卸载程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductName" "VestrelNTP"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${COPYRIGHT}"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
InstallDir "$PROGRAMFILES64\VestrelNTP"
; An upgrade goes where the installed version is, also a folder the user
; chose: the uninstaller's path, which every earlier release wrote too
; (quotes and the file name are dropped).
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "UninstallString"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

; Our terms, to read, not to accept: the page's button goes on as on any
; other page.
!define MUI_LICENSEPAGE_TEXT_TOP "VestrelNTP 的许可条款（中文与英文）。安装后见安装文件夹中的 LICENSE.txt 与 ${NOTICES}。"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "这些条款无需接受。点击“下一步”继续。"
!define MUI_LICENSEPAGE_BUTTON "下一步(&N) >"
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; Functions the installer and the uninstaller both need (NSIS wants the
; uninstaller's own copies, named un.*).
!macro SHARED_FUNCTIONS un
; Log TEXT: a problem in the details list and, as a line of its own, in
; %TEMP%\VestrelNTP-setup.log (UTF-16 with a byte-order mark, as Notepad reads
; it): the only report a silent run has.
Function ${un}Log
  Exch $R0
  Push $R1
  Push $R2
  DetailPrint $R0
  ClearErrors
  FileOpen $R1 "${LOG_FILE}" a
  ${IfNot} ${Errors}
    FileSeek $R1 0 END $R2
    ${If} $R2 = 0
      FileWriteWord $R1 0xFEFF
    ${EndIf}
    FileWriteUTF16LE $R1 "VestrelNTP ${VERSION}：$R0$\r$\n"
    FileClose $R1
  ${EndIf}
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; $R0 = the programs that run from $INSTDIR ("clockcfg.exe、timesync.com"),
; empty when none: every process's image path, through the process list of
; the system (K32EnumProcesses, QueryFullProcessImageNameW).
Function ${un}FindRunning
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  StrCpy $R0 ""
  System::Alloc 16384
  Pop $R1
  System::Call 'kernel32::K32EnumProcesses(p R1, i 16384, *i .R2) i .R3'
  ${If} $R3 <> 0
    IntOp $R2 $R2 / 4
    StrCpy $R3 0
    ${DoWhile} $R3 < $R2
      IntOp $R4 $R3 * 4
      IntPtrOp $R4 $R1 + $R4
      System::Call '*$R4(i .R5)'
      ; PROCESS_QUERY_LIMITED_INFORMATION
      System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i R5) p .R6'
      ${If} $R6 P<> 0
        System::Call 'kernel32::QueryFullProcessImageNameW(p R6, i 0, w .R7, *i ${NSIS_MAX_STRLEN}) i .R5'
        System::Call 'kernel32::CloseHandle(p R6)'
        ${If} $R5 <> 0
          ; The windows and their console twins (a terminal command holds
          ; the files as much as a window does).
          ${If} $R7 == "$INSTDIR\clockcfg.exe"
          ${OrIf} $R7 == "$INSTDIR\timesync.exe"
          ${OrIf} $R7 == "$INSTDIR\clockcfg.com"
          ${OrIf} $R7 == "$INSTDIR\timesync.com"
            ${GetFileName} $R7 $R7
            ${If} $R0 == ""
              StrCpy $R0 $R7
            ${Else}
              StrCpy $R0 "$R0、$R7"
            ${EndIf}
          ${EndIf}
        ${EndIf}
      ${EndIf}
      IntOp $R3 $R3 + 1
    ${Loop}
  ${EndIf}
  System::Free $R1
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
FunctionEnd

; Goes on only when neither program runs from $INSTDIR: asks to close them
; until they are closed or the user cancels; a silent run ends at once with
; exit status 3.
Function ${un}WaitUntilClosed
  ${Do}
    Call ${un}FindRunning
    ${If} $R0 == ""
      Return
    ${EndIf}
    ${If} ${Silent}
      Push "无法继续：以下程序正在运行：$R0（$INSTDIR）。请先关闭它们。"
      Call ${un}Log
      SetErrorLevel ${EXIT_RUNNING}
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "以下程序正在运行：$R0$\r$\n$\r$\n请先关闭它们，然后点击“重试”；点击“取消”则不再继续。" IDRETRY retry
    SetErrorLevel ${EXIT_RUNNING}
    Quit
    retry:
  ${Loop}
FunctionEnd

; Report TEXT: a message box (none in silent mode) and the log.
Function ${un}Report
  Exch $R0
  Push $R0
  Call ${un}Log
  MessageBox MB_OK|MB_ICONEXCLAMATION "$R0" /SD IDOK
  Pop $R0
FunctionEnd
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."


; An installed version (any folder) is removed by its own uninstaller first,
; so an upgrade leaves no file of the older version and one Apps & features
; entry.
Function RemovePrevious
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "UninstallString"
  ${If} $0 == ""
    Return
  ${EndIf}
  ; '"C:\...\uninstall.exe"' without its quotes
  StrCpy $0 $0 "" 1
  StrCpy $0 $0 -1
  ${IfNot} ${FileExists} $0
    Return
  ${EndIf}
  ${GetParent} $0 $1
  ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  DetailPrint "卸载已安装的版本 $2（$1）"
  ; _? runs the uninstaller in place and waits for it.
  ClearErrors
  ExecWait '"$0" /S _?=$1' $3
  ${If} ${Errors}
  ${OrIf} $3 <> 0
    Push "无法卸载已安装的版本 $2（$1，退出码 $3）。请先在“应用和功能”中卸载它，再运行本安装程序。"
    Call Report
    SetErrorLevel ${EXIT_OLD_VERSION}
    Quit
  ${EndIf}
  Delete "$0"
  RMDir "$1"
FunctionEnd

; The firewall rule for one program in the install folder; a failure is
; reported with the command that mends it.
!macro AddFirewallRule PROGRAM
  nsExec::ExecToLog '${FIREWALL_ADD} program="$INSTDIR\${PROGRAM}"'
  Pop $0
  ${If} $0 != 0
    Push `无法添加Windows防火墙规则“${FIREWALL_RULE}”（${PROGRAM}，netsh 返回 $0）。若搜索不到模块，请以管理员身份在命令提示符中运行：$\r$\n${FIREWALL_ADD} program="$INSTDIR\${PROGRAM}"`
    Call Report
  ${EndIf}
!macroend

Section "VestrelNTP 母钟设置与校时（必需）" SecMain
  SectionIn RO
  SetShellVarContext all
  Call WaitUntilClosed
  Call RemovePrevious
!include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\VestrelNTP母钟设置.lnk" "$INSTDIR\clockcfg.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\VestrelNTP校时Pimbra.lnk" "$INSTDIR\timesync.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\使用说明.lnk" "$INSTDIR\guide.html"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\第三方软件许可.lnk" "$INSTDIR\${NOTICES}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\卸载.lnk" "$INSTDIR\uninstall.exe"

  ; A rule of the same name left from a portable copy would stay beside ours.
  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0
  ; One rule per program of the name: the window, and the console twin that
  ; searches from a command prompt on its own socket.
  !insertmacro AddFirewallRule clockcfg.exe
  !insertmacro AddFirewallRule clockcfg.com

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "VestrelNTP 母钟设置与校时"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vestrel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\clockcfg.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The install folder on the system PATH, so that `clockcfg --search` works
; from any prompt. Marked in the uninstall key, so that the uninstaller takes
; out exactly this entry and an upgrade keeps it.
Section /o "加入系统PATH（在任何命令提示符中运行 clockcfg、timesync）" SecPath
  ; ReadRegStr gives an empty text and the error flag for a value longer
  ; than its buffer: written back, that would wipe the machine's PATH.
  ClearErrors
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  ${If} ${Errors}
    Push "无法读取系统PATH（可能超过${NSIS_MAX_STRLEN}个字符），安装程序未修改它。如需在任何命令提示符中运行 clockcfg，请在“系统属性 > 环境变量”中把 $INSTDIR 加入 Path。"
    Call Report
    Return
  ${EndIf}
  ${StrStr} $1 ";$0;" ";$INSTDIR;"
  ${If} $1 != ""
    DetailPrint "系统PATH中已有 $INSTDIR"
    Return
  ${EndIf}
  StrLen $1 $0
  StrLen $2 $INSTDIR
  IntOp $1 $1 + $2
  ${If} $1 >= ${PATH_ROOM}
    Push "系统PATH过长，安装程序未修改它。如需在任何命令提示符中运行 clockcfg，请在“系统属性 > 环境变量”中把 $INSTDIR 加入 Path。"
    Call Report
    Return
  ${EndIf}
  StrCpy $1 $0 "" -1
  ${If} $0 == ""
  ${OrIf} $1 == ";"
    StrCpy $0 "$0$INSTDIR"
  ${Else}
    StrCpy $0 "$0;$INSTDIR"
  ${EndIf}
  WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$0"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AddedToPath" 1
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
SectionEnd

Function .onInit
  SetRegView 64
  ${IfNot} ${AtLeastBuild} ${MIN_WINDOWS_BUILD}
    Push "本程序需要 Windows 10 1809 或更高版本（内部版本 ${MIN_WINDOWS_BUILD}），此Windows版本过旧，安装未进行。"
    Call Report
    SetErrorLevel ${EXIT_OLD_WINDOWS}
    Quit
  ${EndIf}
  ; The PATH choice of the installed version carries over to an upgrade.
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/PATH" $2
  ${IfNot} ${Errors}
  ${OrIf} $0 = 1
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
FunctionEnd

!macro un.DeleteProgramRules PROGRAM
  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name=all program="$INSTDIR\${PROGRAM}"'
  Pop $0
!macroend

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  Call un.WaitUntilClosed
  nsExec::ExecToLog 'netsh advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0
  ${If} $0 != 0
    Push "无法删除Windows防火墙规则“${FIREWALL_RULE}”（netsh 返回 $0；规则可能已被删除）。"
    Call un.Report
  ${EndIf}
  ; The rules Windows made when someone answered its prompt for one of the
  ; programs (named after the program, allow or block): every rule for
  ; these paths. netsh ends with 1 when there is none.
  !insertmacro un.DeleteProgramRules clockcfg.exe
  !insertmacro un.DeleteProgramRules clockcfg.com
  !insertmacro un.DeleteProgramRules timesync.exe
  !insertmacro un.DeleteProgramRules timesync.com
  Delete "$SMPROGRAMS\${PRODUCT}\VestrelNTP母钟设置.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\VestrelNTP校时Pimbra.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\使用说明.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\第三方软件许可.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\卸载.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 = 1
    ClearErrors
    ReadRegStr $1 HKLM "${ENVIRONMENT_KEY}" "Path"
    StrLen $2 $1
    ${If} ${Errors}
      Push "无法读取系统PATH（可能超过${NSIS_MAX_STRLEN}个字符），卸载程序未修改它。请在“系统属性 > 环境变量”中从 Path 删除 $INSTDIR。"
      Call un.Report
    ${ElseIf} $2 >= ${PATH_ROOM}
      Push "系统PATH过长，卸载程序未修改它。请在“系统属性 > 环境变量”中从 Path 删除 $INSTDIR。"
      Call un.Report
    ${Else}
      ${UnStrRep} $1 ";$1;" ";$INSTDIR;" ";"
      StrCpy $1 $1 "" 1
      StrCpy $1 $1 -1
      WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$1"
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
    ${EndIf}
  ${EndIf}

!include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
