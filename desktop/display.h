// Whether a window can open at all: over ssh, from a service or on a text
// console a Linux PC has no graphical display, and Qt would end the program
// with its own English message and an abort (status 134). The programs ask
// here first, and say in Chinese what the terminal offers instead.
//
// On Linux a window needs the X server named by DISPLAY (the "xcb"
// platform, Qt's default there) or a Wayland compositor (WAYLAND_DISPLAY).
// A platform chosen by -platform or QT_QPA_PLATFORM other than xcb
// (offscreen, vnc, wayland, eglfs, ...) is left to Qt. Windows and macOS
// always have a display.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace desktop {

struct DisplayEnvironment {
  QString platform;         // -platform's value, else QT_QPA_PLATFORM ("a;b": tried in turn)
  QString display;          // -display's value, else DISPLAY
  QString wayland_display;  // WAYLAND_DISPLAY
};

// True when no platform that Qt would try can find a display (pure).
bool LacksGraphicalDisplay(const DisplayEnvironment& environment);

// The environment as this process has it, Qt's options in `arguments` (the
// whole command line) taking precedence.
DisplayEnvironment CurrentDisplayEnvironment(const QStringList& arguments);

// What a terminal command is for, as listed by NoDisplayText.
struct TerminalCommand {
  QString option;       // "--search"
  QString description;  // "搜索本网段的时钟模块"
};

// "错误：没有找到图形显示，无法打开窗口……", then each of `commands` of
// `program` on a line of its own, and where --help tells more.
QString NoDisplayText(const QString& program, const QList<TerminalCommand>& commands);

// Where the platform still fails when Qt starts (DISPLAY names a display that
// does not answer, the platform plugin is missing), Qt's fatal message is
// answered with `text` on the standard error and exit status 2 instead of an
// abort. Stays for the process; other messages pass to the handler installed
// before.
void ExplainPlatformFailure(const QString& text);

}  // namespace desktop
