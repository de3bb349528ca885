#include "diagnostics.h"

namespace clockcfg {
namespace {

QString OperationName(OperationMode mode) {
  switch (mode) {
    case OperationMode::Searching: return QStringLiteral("搜索设备");
    case OperationMode::Configuring: return QStringLiteral("配置模块参数");
    case OperationMode::Restoring: return QStringLiteral("恢复出厂设置");
    case OperationMode::Idle: break;
  }
  return {};
}

QStringList SummaryLines(const ExchangeReport& report, int device_count) {
  QStringList lines;
  lines << QStringLiteral("上次操作：") + OperationName(report.mode);
  if (report.adapters.empty()) {
    lines << QStringLiteral("发送途径：没有可用网卡，经默认路由广播");
  } else {
    QStringList names;
    for (const Adapter& a : report.adapters) names << AdapterText(a);
    lines << QStringLiteral("发送途径（%1个网卡）：").arg(report.adapters.size()) +
                 names.join(QStringLiteral("、"));
  }
  lines << QStringLiteral("广播发送：成功%1次，失败%2次").arg(report.sends).arg(report.failed_sends);
  // Every answer counts, a module's repeats included (each answers every
  // broadcast): the number of modules is on the status line.
  lines << QStringLiteral("收到模块应答%1次（含重复应答），其他数据报%2个")
               .arg(report.replies)
               .arg(report.other_datagrams);
  lines << SharedKeyLines(report);
  if (report.mode == OperationMode::Searching && device_count == 0) {
    lines << QStringLiteral("未找到模块，可能的原因：");
    lines << QStringLiteral("1. 模块不在本机所连的网段上，或未通电、网线未接好；");
#ifdef _WIN32
    // The installer adds this very rule; a portable copy needs it by hand.
    lines << QStringLiteral("2. Windows防火墙拦截了UDP端口60000的入站数据：请以管理员身份在命令提示符中运行 "
                            "netsh advfirewall firewall add rule name=\"VestrelNTP clockcfg UDP 60000\" "
                            "dir=in action=allow protocol=UDP localport=60000");
#else
    // The usual command comes along; the user guide's chapter has the
    // other firewalls.
    lines << QStringLiteral("2. 本机防火墙拦截了UDP端口60000的入站数据：请在防火墙中放行该端口"
                            "（例如 sudo ufw allow 60000/udp），详见使用说明（按F1打开）中的“防火墙”一节。");
#endif
  }
  return lines;
}

}  // namespace

QStringList SharedKeyLines(const ExchangeReport& report) {
  QStringList lines;
  for (const MacAddress& key : report.shared_keys)
    lines << QStringLiteral("MAC地址重复：多台模块使用%1，应答内容不同，列表中只显示先应答的一台，"
                            "无法区分；按计划表配置时不配置该MAC地址。")
                 .arg(MacText(key));
  return lines;
}

QString OperationSummary(const ExchangeReport& report, int device_count) {
  if (report.mode == OperationMode::Idle) return {};
  return SummaryLines(report, device_count).join(u'\n') + u'\n' +
         QString::fromUtf16(kDiagnosticsKeyHint);
}

QString DiagnosticsText(const ExchangeReport& report, int device_count,
                        const QStringList& recent_trace) {
  QStringList text;
  if (report.mode == OperationMode::Idle)
    text << QStringLiteral("尚未进行任何操作。");
  else
    text << SummaryLines(report, device_count);
  text << QString() << QStringLiteral("最近的记录：");
  text << recent_trace;
  return text.join(u'\n');
}

void RecentLines::Add(const QString& line) {
  if (capacity_ == 0) return;
  if (lines_.size() == capacity_) lines_.pop_front();
  lines_.push_back(line);
}

QStringList RecentLines::Lines() const { return QStringList(lines_.begin(), lines_.end()); }

}  // namespace clockcfg
