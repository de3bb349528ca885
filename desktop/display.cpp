/*
 * Decides before any window exists whether a display can be reached, and otherwise builds a
 * Chinese explanation. CurrentDisplayEnvironment gathers the environment with command-line
 * overrides, LacksGraphicalDisplay judges it without side effects, and NoDisplayText writes the
 * message. ExplainPlatformFailure covers failures Qt finds later: it keeps the text in a
 * file-level global and installs a handler that prints it and exits on Qt's fatal platform
 * message, passing every other message on.
 */
#include "display.h"

#include <QProcessEnvironment>

#include <cstdlib>

#include "standardstreams.h"
#include "terminaltext.h"

namespace desktop {

bool LacksGraphicalDisplay(const DisplayEnvironment& e) {
  // Qt's default on Linux, also when a Wayland session is announced.
  if (e.platform.trimmed().isEmpty()) return e.display.isEmpty() && e.wayland_display.isEmpty();
  // True only when every listed entry is xcb and no display is set; any other plugin, or an xcb
  // with a display, returns false, and a platform of only separators has no entries and returns
  // true.
  for (const QString& entry : e.platform.split(u';', Qt::SkipEmptyParts)) {
    const QString name = entry.section(u':', 0, 0).trimmed();
    if (name != QLatin1String("xcb")) return false;  // Qt's to judge
    if (!e.display.isEmpty()) return false;
  }
  return true;
}

DisplayEnvironment CurrentDisplayEnvironment(const QStringList& arguments) {
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  DisplayEnvironment e{system.value(QStringLiteral("QT_QPA_PLATFORM")),
                       system.value(QStringLiteral("DISPLAY")),
                       system.value(QStringLiteral("WAYLAND_DISPLAY"))};
  // Starting at 1 skips the program name, and the bound keeps arguments[++i] in range, so an
  // option in last place has no value and is ignored; a later option overrides an earlier one.
  for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    if (arg == QLatin1String("--")) break;
    if (arg == QLatin1String("-platform") || arg == QLatin1String("--platform"))
      e.platform = arguments[++i];
    else if (arg == QLatin1String("-display") || arg == QLatin1String("--display"))
      e.display = arguments[++i];
  }
  return e;
}

QString NoDisplayText(const QString& program, const QList<TerminalCommand>& commands) {
  QString text;
  for (const QString& line :
       WrapToWidth(QStringLiteral("错误：没有找到可用的图形显示（例如通过SSH登录时：未设置DISPLAY"
                                  "或WAYLAND_DISPLAY，或其显示无法连接），无法打开窗口。"),
                   kTerminalColumns, {}, {}))
    text += line + u'\n';
  text += QStringLiteral("在终端中可以运行：\n");
  for (const TerminalCommand& c : commands)
    text += QStringLiteral("  %1 %2\n      %3\n").arg(program, c.option, c.description);
  return text + QStringLiteral("其余选项见 %1 --help。\n").arg(program);
}

namespace {

QString g_failure_text;
QtMessageHandler g_previous = nullptr;

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Qt 6.4's words when no platform plugin could be initialised.
  if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
    WriteText(StandardError(), g_failure_text);
    // _Exit ends at once with status 2, skipping destructors and exit handlers, so Qt's abort
    // never follows.
    std::_Exit(2);
  }
  if (g_previous != nullptr)
    g_previous(type, context, message);
  else
    WriteText(StandardError(), qFormatLogMessage(type, context, message) + u'\n');
}

}  // namespace

void ExplainPlatformFailure(const QString& text) {
  g_failure_text = text;
  const QtMessageHandler before = qInstallMessageHandler(OnMessage);
  // Without this check a second call would store OnMessage as its own predecessor and recurse on
  // every message.
  if (before != OnMessage) g_previous = before;
}

}  // namespace desktop
