// The two programs' command lines as a technician types them: Qt's own
// options pass to the window, anything else that is not the program's own
// ends with a Chinese message and status 2 before a window exists.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <vector>

namespace desktop {
namespace {

struct LineCase {
  const char* name;
  const char* program;  // "clockcfg", "timesync" or "both"
  QStringList arguments;
  int status;
  const char16_t* output;  // in stdout (status 0) or stderr
};

const LineCase kCases[] = {
    {"version: Qt's version under the first line", "both", {"--version"}, 0, u" 1.0.0\nQt 6."},
    {"version: copyright and where the notices are", "both", {"--version"}, 0,
     u"\nCopyright © 2026 Vestrel\n许可条款与第三方软件许可："},
    {"platform", "both", {"-platform", "offscreen", "--version"}, 0, u"1.0.0"},
    {"platform with two dashes", "both", {"--platform", "offscreen", "--version"}, 0, u"1.0.0"},
    {"platform with plugin options", "timesync", {"-platform", "offscreen:fontengine=freetype", "--version"}, 0, u"1.0.0"},
    {"style", "clockcfg", {"-style", "fusion", "--version"}, 0, u"1.0.0"},
    {"style=", "clockcfg", {"-style=fusion", "--help"}, 0, u"--version"},
    {"display, reverse, geometry, theme", "both",
     {"-display", ":9", "-reverse", "-qwindowgeometry", "600x400+10+10", "-platformtheme", "gtk3",
      "--version"}, 0, u"1.0.0"},
    {"title, stylesheet, widgetcount", "timesync",
     {"-qwindowtitle", "钟", "-stylesheet", "none.qss", "-widgetcount", "--version"}, 0, u"1.0.0"},
    {"a Qt option's value that begins with -", "both", {"-qwindowtitle", "-x-", "--version"}, 0,
     u"1.0.0"},
    {"Qt's options beside the program's own", "timesync",
     {"--diagnose", "-platform", "offscreen", "--port", "70000"}, 2, u"70000"},
    {"help-all lists Qt's options", "both", {"--help-all"}, 0, u"-qwindowgeometry"},
    {"an unknown option of our own", "both", {"--bogus"}, 2, u"未知选项"},
    {"a Qt name with = where Qt takes none", "both", {"-platform=offscreen"}, 2, u"未知选项"},
    {"a near miss of a Qt option", "clockcfg", {"-platforms", "offscreen"}, 2, u"未知选项"},
    {"a Qt option without its value", "both", {"-platform"}, 2, u"“-platform”缺少值"},
    {"a stray argument", "both", {"stray"}, 2, u"错误：未知参数：stray（见 --help）"},
    {"a stray argument after Qt's option", "clockcfg", {"-style", "fusion", "stray"}, 2, u"错误：未知参数：stray"},
    {"after -- nothing is an option", "timesync", {"--", "-reverse"}, 2, u"错误：未知参数：-reverse"},
    {"a long option with one dash", "clockcfg", {"-search"}, 2,
     u"错误：未知选项：-search（应为 --search）\n"},
    {"a long option with one dash and its value", "clockcfg", {"--search", "-csv=x.csv"}, 2,
     u"未知选项：-csv（应为 --csv）"},
    {"a long option of Qt's own with one dash", "both", {"-version"}, 2, u"未知选项：-version（应为 --version）"},
    {"diagnose with one dash", "timesync", {"-diagnose"}, 2, u"未知选项：-diagnose（应为 --diagnose）"},
    {"help lists the program's options", "clockcfg", {"--help"}, 0, u"  --csv <文件>"},
    {"help lists the program's options", "timesync", {"--help"}, 0, u"  --server <地址>"},
};

QString ProgramPath(const QString& program) {
  return program == QLatin1String("clockcfg") ? QStringLiteral(CLOCKCFG_PATH)
                                              : QStringLiteral(TIMESYNC_PATH);
}

TEST(CommandLine, QtOptionsPassOthersAreRefused) {
  for (const LineCase& c : kCases) {
    const QStringList programs = QLatin1String(c.program) == QLatin1String("both")
                                     ? QStringList{"clockcfg", "timesync"}
                                     : QStringList{QLatin1String(c.program)};
    for (const QString& program : programs) {
      SCOPED_TRACE(program.toStdString() + ": " + c.name);
      QProcess process;
      process.start(ProgramPath(program), c.arguments);
      ASSERT_TRUE(process.waitForFinished(30000));
      // A file or pipe gets the platform's line ends (CRLF on Windows).
      const QString out = QString::fromUtf8(process.readAllStandardOutput()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      const QString err = QString::fromUtf8(process.readAllStandardError()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(process.exitCode(), c.status) << err.toStdString();
      const QString& shown = c.status == 0 ? out : err;
      EXPECT_TRUE(shown.contains(QString::fromUtf16(c.output))) << shown.toStdString();
    }
  }
}

// The option reaches the window: with no usable platform in the environment,
// the window opens only on the one the command line names.
TEST(CommandLine, TheWindowGetsQtsOptions) {
  for (const char* program : {"clockcfg", "timesync"}) {
    SCOPED_TRACE(program);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    process.setProcessEnvironment(env);
    process.start(ProgramPath(QLatin1String(program)), {"-platform", "offscreen", "-style", "fusion"});
    ASSERT_TRUE(process.waitForStarted(5000));
    EXPECT_FALSE(process.waitForFinished(2000))
        << "ended with " << process.exitCode() << ": " << process.readAllStandardError().toStdString();
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
    process.waitForFinished(5000);
  }
}

#ifndef _WIN32  // Windows always has its display
// Over ssh (no DISPLAY, no WAYLAND_DISPLAY, no platform chosen) neither
// window is tried: a Chinese message names what the terminal offers, status
// 2. Where DISPLAY names a display that is not there, Qt's own failure is
// answered the same way instead of its English abort.
TEST(CommandLine, WithoutADisplayTheTerminalCommandsAreNamed) {
  struct Row {
    const char* program;
    const char* display;  // nullptr: unset
    std::vector<const char16_t*> says;
  };
  const Row rows[] = {
      {"clockcfg", nullptr, {u"clockcfg --search\n", u"clockcfg --apply"}},
      {"timesync", nullptr, {u"timesync --diagnose\n", u"timesync --watch\n"}},
      {"clockcfg", ":93", {u"clockcfg --search\n"}},
      {"timesync", ":93", {u"timesync --watch\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.program) + " DISPLAY=" + (row.display ? row.display : "(unset)"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(name));
    if (row.display != nullptr) env.insert(QStringLiteral("DISPLAY"), QLatin1String(row.display));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(ProgramPath(QLatin1String(row.program)), {});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("错误：没有找到可用的图形显示"))) << err.toStdString();
    for (const char16_t* part : row.says)
      EXPECT_TRUE(err.contains(QString::fromUtf16(part))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Reinstalling"))) << err.toStdString();
  }
}
#endif

}  // namespace
}  // namespace desktop
