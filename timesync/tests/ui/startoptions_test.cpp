// The window's start values from the command line, parsed with every option
// the program has: what each gives, and what is refused before any window
// opens.
#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QStringList>

#include <utility>

#include "diagnose.h"
#include "startoptions.h"
#include "watchterminal.h"

namespace timesync {
namespace {

StartSettings S(std::optional<QString> server = {}, std::optional<int> port = {},
                std::optional<int> minutes = {}, std::optional<int> threshold_ms = {},
                bool auto_sync = false) {
  StartSettings s;
  s.server = std::move(server);
  s.port = port;
  s.minutes = minutes;
  s.threshold_ms = threshold_ms;
  s.auto_sync = auto_sync;
  return s;
}

// Registers the diagnose, watch and start options in one parser, so rows that mix a terminal
// command with window options parse rather than fail as unknown options. The program name goes
// first because QCommandLineParser::parse treats the first element as the application path. A
// failed parse is recorded but still handed to ParseStartOptions.
ParsedStart Parse(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.addOptions(DiagnoseCommandOptions() + WatchCommandOptions() + StartCommandOptions());
  EXPECT_TRUE(parser.parse(QStringList{QStringLiteral("timesync")} + arguments))
      << parser.errorText().toStdString();
  return ParseStartOptions(parser);
}

TEST(StartOptions, GiveTheFieldsTheyName) {
  struct Case {
    QStringList arguments;
    StartSettings expected;
  };
  // The rows show that a server without a port gets port 123 and that "host:port" is split. A port
  // inside --server wins over --port (1123, not 9), and --port alone gives a port with no server.
  const Case cases[] = {
      {{}, S()},
      {{"--auto-sync"}, S({}, {}, {}, {}, true)},
      {{"--server", "10.0.0.5"}, S("10.0.0.5", 123)},
      {{"--server", "ntp.example.test:1123"}, S("ntp.example.test", 1123)},
      {{"--server", "10.0.0.5:1123", "--port", "9"}, S("10.0.0.5", 1123)},
      {{"--port", "1123"}, S({}, 1123)},
      {{"--minutes", "1"}, S({}, {}, 1)},
      {{"--minutes", "35791"}, S({}, {}, 35791)},
      {{"--threshold", "0"}, S({}, {}, {}, 0)},
      {{"--threshold", "2147483647"}, S({}, {}, {}, 2147483647)},
      {{"--server", "10.0.0.5", "--minutes", "10", "--threshold", "500", "--auto-sync"},
       S("10.0.0.5", 123, 10, 500, true)},
      // A terminal command reads --server and --port itself: no window values.
      {{"--diagnose", "--server", "10.0.0.5"}, S()},
      {{"--watch", "--server", "10.0.0.5", "--port", "1123"}, S()},
  };
  // Each field is compared on its own, labelled with the joined arguments because the rows carry
  // no names. An empty error string means the options were accepted.
  for (const Case& c : cases) {
    const ParsedStart parsed = Parse(c.arguments);
    const std::string what = c.arguments.join(u' ').toStdString();
    EXPECT_EQ(parsed.error, QString()) << what;
    EXPECT_EQ(parsed.settings.server, c.expected.server) << what;
    EXPECT_EQ(parsed.settings.port, c.expected.port) << what;
    EXPECT_EQ(parsed.settings.minutes, c.expected.minutes) << what;
    EXPECT_EQ(parsed.settings.threshold_ms, c.expected.threshold_ms) << what;
    EXPECT_EQ(parsed.settings.auto_sync, c.expected.auto_sync) << what;
  }
}

// Each refusal quotes the raw argument text, including "+5", an empty value and an overlong
// number. A control character appears escaped as \x1B. The window options are refused alongside
// --diagnose or --watch, while --server and --port are not.
TEST(StartOptions, RefuseWhatTheWindowCouldNotTake) {
  const std::pair<QStringList, QString> cases[] = {
      {{"--minutes", "0"}, "自动校时间隔“0”无效，应为1到35791分钟"},
      {{"--minutes", "35792"}, "自动校时间隔“35792”无效，应为1到35791分钟"},
      {{"--minutes", "-5"}, "自动校时间隔“-5”无效，应为1到35791分钟"},
      {{"--minutes", "+5"}, "自动校时间隔“+5”无效，应为1到35791分钟"},
      {{"--minutes", "ten"}, "自动校时间隔“ten”无效，应为1到35791分钟"},
      {{"--minutes", "99999999999999999999"}, "自动校时间隔“99999999999999999999”无效，应为1到35791分钟"},
      {{"--minutes", "5\x1b[2J"}, "自动校时间隔“5\\x1B[2J”无效，应为1到35791分钟"},
      {{"--threshold", "-1"}, "校时阈值“-1”无效，应为0到2147483647毫秒"},
      {{"--threshold", "2147483648"}, "校时阈值“2147483648”无效，应为0到2147483647毫秒"},
      {{"--threshold", ""}, "校时阈值“”无效，应为0到2147483647毫秒"},
      {{"--server", "10.0.0.5", "--server", "10.0.0.6"}, "窗口只用一台服务器，--server 给出了2次"},
      {{"--port", "70000"}, "端口号“70000”无效，应为1到65535"},
      {{"--server", "10.0.0.5:0"}, "端口号“0”无效，应为1到65535"},
      {{"--server", "[::1]:123"}, "不支持IPv6地址“[::1]:123”：请填写IPv4地址或名称"},
      {{"--diagnose", "--auto-sync"}, "--auto-sync 只用于打开窗口，不能与 --diagnose 或 --watch 一起使用"},
      {{"--watch", "--minutes", "5"}, "--minutes 只用于打开窗口，不能与 --diagnose 或 --watch 一起使用"},
      {{"--diagnose", "--threshold", "5"}, "--threshold 只用于打开窗口，不能与 --diagnose 或 --watch 一起使用"},
  };
  // Only the error text is checked here; the settings of a refused parse are left unexamined.
  for (const auto& [arguments, error] : cases) {
    const ParsedStart parsed = Parse(arguments);
    EXPECT_EQ(parsed.error, error) << arguments.join(u' ').toStdString();
  }
}

}  // namespace
}  // namespace timesync
