// The console twin on Windows: which program file this is, and starting the
// windowed program beside it.
#include <windows.h>
#include <shellapi.h>

#include <QDir>

#include "windowlaunch.h"

namespace desktop {

bool IsConsoleTwin() {
  // The subsystem the linker wrote into this program's own header.
  const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

namespace {

// ERROR_ELEVATION_REQUIRED, which MinGW's winerror.h lacks.
constexpr DWORD kElevationRequired = 740;

class WindowsStarter : public ProcessStarter {
 public:
  QString Start(const QString& program, const QString& arguments_line) override {
    const std::wstring path = QDir::toNativeSeparators(program).toStdWString();
    std::wstring line = CommandLineOf(program, arguments_line).toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The window gets no console and none of this console's handles.
    if (CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
      return {};
    }
    const DWORD error = GetLastError();
    if (error != kElevationRequired) return qt_error_string(static_cast<int>(error));
    // The program asks for an administrator (timesync.exe): CreateProcess
    // refuses, the shell asks the user (UAC).
    const std::wstring parameters = arguments_line.toStdWString();
    SHELLEXECUTEINFOW shell{};
    shell.cbSize = sizeof shell;
    shell.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    shell.lpVerb = L"open";
    shell.lpFile = path.c_str();
    shell.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    shell.nShow = SW_SHOWNORMAL;
    // The console window owns the request, so that the consent prompt
    // comes to the front rather than behind it.
    shell.hwnd = GetConsoleWindow();
    if (ShellExecuteExW(&shell)) return {};
    const DWORD shell_error = GetLastError();
    if (shell_error == ERROR_CANCELLED) return QStringLiteral("用户取消了管理员授权");
    return qt_error_string(static_cast<int>(shell_error));
  }
};

}  // namespace

ProcessStarter& SystemProcessStarter() {
  static WindowsStarter starter;
  return starter;
}

}  // namespace desktop
