#include "commandline.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QtGlobal>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <utility>

#include "messagehandler.h"
#include "qttranslation.h"
#include "standardstreams.h"
#include "terminaltext.h"
#include "windowlaunch.h"

namespace desktop {
namespace {

// The options every Qt program takes, which QApplication reads from argv
// itself when the window is made (Qt 6, with the X11 ones): the parser here
// leaves them out, the window gets them whole. Each is written with one dash
// or two; -style, -stylesheet and -qmljsdebugger also as -name=value.
struct QtOption {
  const char* name;
  const char* value;  // what follows as the next argument, nullptr: no value
  const char* help;
};
constexpr QtOption kQtOptions[] = {
    {"platform", "名称[:选项]", "图形平台插件（如 xcb、wayland、offscreen）"},
    {"platformpluginpath", "路径", "平台插件的目录"},
    {"platformtheme", "名称", "平台主题"},
    {"plugin", "名称", "另外加载的插件（如输入设备插件）"},
    {"style", "名称", "界面风格（如 fusion）"},
    {"stylesheet", "文件", "样式表文件"},
    {"qwindowgeometry", "几何", "首个窗口的大小和位置（如 600x400+10+10）"},
    {"geometry", "几何", "同 -qwindowgeometry（X11）"},
    {"qwindowicon", "图标", "窗口图标"},
    {"icon", "图标", "同 -qwindowicon（X11）"},
    {"qwindowtitle", "标题", "首个窗口的标题"},
    {"title", "标题", "同 -qwindowtitle（X11）"},
    {"display", "显示", "X11显示（默认取 DISPLAY）"},
    {"name", "名称", "X11资源名"},
    {"visual", "编号", "X11使用的视觉类型（visual）编号"},
    {"session", "会话", "恢复会话"},
    {"qmljsdebugger", "端口", "QML调试"},
    {"reverse", nullptr, "从右到左布局"},
    {"widgetcount", nullptr, "退出时报告未释放的控件数"},
    {"testability", nullptr, "加载测试插件"},
    {"dograb", nullptr, "允许抓取鼠标和键盘（X11）"},
    {"nograb", nullptr, "不抓取鼠标和键盘（X11）"},
    {"qdebug", nullptr, "已废弃，无作用"},
    {"qdevel", nullptr, "已废弃，无作用"},
};

const QtOption* QtOptionNamed(QStringView name) {
  for (const QtOption& option : kQtOptions)
    if (name == QLatin1String(option.name)) return &option;
  return nullptr;
}

// `arguments` without Qt's own options and their values, for the parser.
// Scanning stops at "--", after which everything is an argument. A Qt option
// that needs a value and ends the line is named in `missing_value`.
QStringList WithoutQtOptions(const QStringList& arguments, QString* missing_value) {
  QStringList ours{arguments.value(0)};
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    if (arg == QLatin1String("--")) {
      ours << arguments.mid(i);
      break;
    }
    QStringView name(arg);
    if (!name.startsWith(u'-')) {
      ours << arg;
      continue;
    }
    name = name.mid(name.startsWith(u"--") ? 2 : 1);
    const qsizetype equals = name.indexOf(u'=');
    const QStringView bare = equals < 0 ? name : name.left(equals);
    const QtOption* option = QtOptionNamed(bare);
    const bool equals_allowed = bare == u"style" || bare == u"stylesheet" || bare == u"qmljsdebugger";
    if (option == nullptr || (equals >= 0 && !equals_allowed)) {
      ours << arg;
      continue;
    }
    if (option->value == nullptr || equals >= 0) continue;
    if (++i == arguments.size()) *missing_value = arg;
  }
  return ours;
}

// Two columns for 80: names padded by display width, the description
// wrapped beside them (below them when the names are too wide).
QString OptionLines(const QList<std::pair<QString, QString>>& rows) {
  constexpr int kMostNames = 30;
  int names_width = 0;
  for (const auto& [names, help] : rows)
    if (DisplayWidth(names) <= kMostNames) names_width = std::max(names_width, DisplayWidth(names));
  const QString indent(2 + names_width + 2, u' ');
  QString text;
  for (const auto& [names, help] : rows) {
    QString first = QStringLiteral("  ") + PadToWidth(names, names_width) + QStringLiteral("  ");
    if (DisplayWidth(names) > names_width) {
      text += QStringLiteral("  ") + names + u'\n';
      first = indent;
    }
    for (const QString& line : WrapToWidth(help, kTerminalColumns, first, indent)) text += line + u'\n';
  }
  return text;
}

QString QtOptionsHelp() {
  QList<std::pair<QString, QString>> rows;
  for (const QtOption& option : kQtOptions) {
    QString usage = QStringLiteral("-") + QLatin1String(option.name);
    if (option.value != nullptr) usage += QStringLiteral(" <") + QString::fromUtf8(option.value) + u'>';
    rows.append({usage, QString::fromUtf8(option.help)});
  }
  return QStringLiteral("\nQt 选项（每个Qt程序都接受，交给窗口）：\n") + OptionLines(rows);
}

// "-h, --help", "--csv <FILE>".
QString OptionNames(const QCommandLineOption& option) {
  QStringList names;
  for (const QString& name : option.names())
    names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
  QString text = names.join(QStringLiteral(", "));
  if (!option.valueName().isEmpty()) text += QStringLiteral(" <") + option.valueName() + u'>';
  return text;
}

// The first argument that is one of `options`' long names written with a
// single dash ("-search", "-csv=x"), before "--"; empty when none is.
QString SingleDashLongOption(const QStringList& arguments, const QList<QCommandLineOption>& options) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    if (arg == QLatin1String("--")) break;
    if (!arg.startsWith(u'-') || arg.startsWith(QLatin1String("--"))) continue;
    const QString name = arg.mid(1).section(u'=', 0, 0);
    if (name.size() < 2) continue;
    for (const QCommandLineOption& option : options)
      if (option.names().contains(name)) return name;
  }
  return {};
}

}  // namespace

QString HelpText(const QString& program, const QString& description,
                 const QList<QCommandLineOption>& options) {
  QString text = QStringLiteral("用法：%1 [选项]\n").arg(program);
  for (const QString& line : WrapToWidth(description, kTerminalColumns, {}, {})) text += line + u'\n';
  QList<std::pair<QString, QString>> rows;
  for (const QCommandLineOption& option : options)
    if (!(option.flags() & QCommandLineOption::HiddenFromHelp))
      rows.append({OptionNames(option), option.description()});
  return text + QStringLiteral("\n选项：\n") + OptionLines(rows);
}

QString NoticesPath(const QString& program_dir) {
  const QDir dir(program_dir);
#ifdef Q_OS_WIN
  const QString path = dir.filePath(QStringLiteral("第三方软件许可.txt"));
#else
  const QString path = dir.filePath(QStringLiteral("../share/doc/vestrel-time-tools/copyright"));
#endif
  return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString ProgramVersion() { return QStringLiteral(VESTREL_VERSION); }

QString VersionText(const QString& program, const QString& version, const QString& program_dir) {
  return program + u' ' + version + u'\n' +
         QStringLiteral("Qt %1\n").arg(QLatin1String(qVersion())) +
         QStringLiteral(VESTREL_COPYRIGHT "\n") +
         QStringLiteral("许可条款与第三方软件许可：%1\n").arg(NoticesPath(program_dir));
}

namespace {

// True when argv names one of `options` (--name, --name=value, -name).
bool NamesOneOf(int argc, char** argv, const QStringList& options) {
  return std::any_of(argv + std::min(argc, 1), argv + argc, [&](const char* arg) {
    const QString text = QString::fromLocal8Bit(arg);
    return std::any_of(options.begin(), options.end(), [&](const QString& name) {
      return text == QStringLiteral("--") + name || text == u'-' + name ||
             text.startsWith(QStringLiteral("--") + name + u'=');
    });
  });
}

QtMessageHandler g_before_gui = nullptr;

// Qt's note that a terminal session has no runtime folder (it makes one in
// /tmp) says nothing to the technician; every other message goes on.
void WithoutRuntimeFolderNote(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (g_before_gui != nullptr)
    g_before_gui(type, context, text);
  else
    WriteText(StandardError(), qFormatLogMessage(type, context, text) + u'\n');
}

std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv, bool fonts) {
  if (!fonts) return std::make_unique<QCoreApplication>(argc, argv);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
  // No window opens from here: the fonts are all it needs, display or not.
  qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  g_before_gui = qInstallMessageHandler(WithoutRuntimeFolderNote);
  auto app = std::make_unique<QGuiApplication>(argc, argv);
  qInstallMessageHandler(g_before_gui);
  return app;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv, const CommandLine& line) {
  const std::unique_ptr<QCoreApplication> application =
      MakeApplication(argc, argv, NamesOneOf(argc, argv, line.font_options));
  QCoreApplication& app = *application;
  QCoreApplication::setApplicationVersion(ProgramVersion());
  // The same log file for the program's console twin and its window.
  InstallMessageHandler(QCoreApplication::applicationName());
  InstallQtChinese();

  QCommandLineParser parser;
  parser.setApplicationDescription(line.description);
  const QCommandLineOption help = parser.addHelpOption();
  // Qt adds --help-all beside --help: it lists Qt's own options too.
  // Qt's catalogue has no Chinese for its description.
  const QCommandLineOption help_all(QStringLiteral("help-all"),
                                    QStringLiteral("显示帮助，包括每个Qt程序都接受的选项。"));
  const QCommandLineOption version = parser.addVersionOption();
  QList<QCommandLineOption> options{help, help_all, version};
  if (line.options) {
    const QList<QCommandLineOption> own = line.options();
    parser.addOptions(own);
    options << own;
  }

  QTextStream err(StandardErrorDevice());
  QString missing_value;
  const QStringList arguments = WithoutQtOptions(app.arguments(), &missing_value);
  if (!missing_value.isEmpty()) {
    err << QStringLiteral("错误：选项“") << missing_value << QStringLiteral("”缺少值（见 --help-all）\n");
    return 2;
  }
  if (const QString name = SingleDashLongOption(arguments, options); !name.isEmpty()) {
    err << QStringLiteral("错误：未知选项：-%1（应为 --%1）\n").arg(name);
    return 2;
  }
  if (!parser.parse(arguments)) {
    err << QStringLiteral("错误：") << parser.errorText() << QStringLiteral("（见 --help）\n");
    return 2;
  }
  if (!parser.positionalArguments().isEmpty()) {
    err << QStringLiteral("错误：未知参数：") << parser.positionalArguments().first()
        << QStringLiteral("（见 --help）\n");
    return 2;
  }
  if (parser.isSet(help) || parser.isSet(help_all)) {
    QString text = HelpText(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(),
                            line.description, options);
    if (parser.isSet(help_all)) text += QtOptionsHelp();
    WriteText(StandardOutput(), text);
    return 0;
  }
  if (parser.isSet(version)) {
    WriteText(StandardOutput(), VersionText(QCoreApplication::applicationName(),
                                            QCoreApplication::applicationVersion(),
                                            QCoreApplication::applicationDirPath()));
    return 0;
  }
  const std::optional<int> status = line.act ? line.act(parser) : std::nullopt;
  // The console twin (clockcfg.com) opens no window: the windowed program
  // beside it does, with the same arguments, and the prompt returns at once.
  if (!status && IsConsoleTwin())
    return StartWindow(QCoreApplication::applicationFilePath(), app.arguments().mid(1),
                       SystemProcessStarter(), StandardError());
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
  if (!status) {
    const QString no_display = NoDisplayText(
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(), line.terminal_commands);
    if (LacksGraphicalDisplay(CurrentDisplayEnvironment(app.arguments()))) {
      WriteText(StandardError(), no_display);
      return 2;
    }
    ExplainPlatformFailure(no_display);
  }
#endif
  return status;
}

}  // namespace desktop
