#include "diagnostics.h"

#include <QRegularExpression>

#include <optional>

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

QString ProfileNames(int profiles) {
  QStringList names;
  if (profiles & kPublicProfile) names << QStringLiteral("公用网络");
  if (profiles & kPrivateProfile) names << QStringLiteral("专用网络");
  if (profiles & kDomainProfile) names << QStringLiteral("域网络");
  return names.join(QStringLiteral("、"));
}

// Rule names are whatever created the rule chose (the firewall's prompt
// takes the program's description).
constexpr qsizetype kMaxRuleNameLength = 80;

// What to run, one command per line, indented, so that each can be copied
// whole.
QString AsAdministrator(const QStringList& commands) {
  return QStringLiteral("请以管理员身份在命令提示符中运行：\n    ") + commands.join(QStringLiteral("\n    "));
}

// The netsh keyword of each profile, for "netsh advfirewall set …".
QStringList ProfileKeywords(int profiles) {
  QStringList keywords;
  if (profiles & kPublicProfile) keywords << QStringLiteral("publicprofile");
  if (profiles & kPrivateProfile) keywords << QStringLiteral("privateprofile");
  if (profiles & kDomainProfile) keywords << QStringLiteral("domainprofile");
  return keywords;
}

// A rule's name as a command takes it: the exact name, quoted, when it can
// stand between quotes on a command line; else nothing (the caller then
// names the rules by program).
std::optional<QString> QuotedRuleName(const QString& name) {
  constexpr qsizetype kMaxCommandName = 1024;
  if (name.isEmpty() || name.contains(u'"') || PrintableText(name, kMaxCommandName) != name)
    return std::nullopt;
  return u'"' + name + u'"';
}

FirewallFinding KnownFirewallCause(const FirewallFacts& f) {
  const QString allow = QString::fromUtf16(kAllowRuleCommand);
  const QString where = QStringLiteral("Windows防火墙（当前网络：%1）").arg(ProfileNames(f.active_profiles));
  if (!f.enabled)
    return {false, QStringLiteral("%1已关闭，不会拦截UDP端口%2的入站数据。").arg(where).arg(f.port)};
  if (f.block_all_profiles != 0) {
    QStringList commands;
    for (const QString& keyword : ProfileKeywords(f.block_all_profiles))
      commands << QStringLiteral("netsh advfirewall set %1 firewallpolicy blockinbound,allowoutbound").arg(keyword);
    return {true, QStringLiteral("%1在%2设置了“阻止所有传入连接”，任何允许规则都不起作用。"
                                 "可在“Windows安全中心 > 防火墙和网络保护”中关闭该选项，或%3")
                      .arg(where, ProfileNames(f.block_all_profiles), AsAdministrator(commands))};
  }
  if (f.group_policy)
    return {true, QStringLiteral("%1由组策略管理，本机添加的防火墙规则可能不起作用。"
                                 "请联系网络管理员在组策略中放行UDP端口%2的入站数据（程序%3）。")
                      .arg(where)
                      .arg(f.port)
                      .arg(f.program)};
  if (!f.block_rules.isEmpty()) {
    // A Windows path, whichever system reads it.
    const QString program =
        f.program.mid(f.program.lastIndexOf(QRegularExpression(QStringLiteral("[\\\\/]"))) + 1);
    QStringList names, commands;
    bool by_program = false;
    for (const QString& name : f.block_rules) {
      names << QStringLiteral("“%1”").arg(PrintableText(name, kMaxRuleNameLength));
      if (const std::optional<QString> quoted = QuotedRuleName(name))
        commands << QStringLiteral("netsh advfirewall firewall delete rule name=%1 dir=in program=\"%2\"")
                        .arg(*quoted, f.program);
      else
        by_program = true;
    }
    // A name no command line can carry: every inbound rule for this program
    // goes, allow rules too, so the port's allow rule follows.
    if (by_program)
      commands << QStringLiteral("netsh advfirewall firewall delete rule name=all dir=in program=\"%1\"")
                      .arg(f.program);
    if (!f.allowed || by_program) commands << allow;
    return {true, QStringLiteral("%1有阻止%2的入站规则%3，阻止规则优先于任何允许规则。%4")
                      .arg(where, program, names.join(QStringLiteral("、")), AsAdministrator(commands))};
  }
  if (f.allowed)
    return {false, QStringLiteral("%1已有允许规则放行UDP端口%2，也没有阻止本程序的规则；"
                                  "若装有其他安全软件，请检查它的防火墙设置。")
                       .arg(where)
                       .arg(f.port)};
  return {true, QStringLiteral("%1已开启，没有放行UDP端口%2的入站规则。%3")
                    .arg(where)
                    .arg(f.port)
                    .arg(AsAdministrator({allow}))};
}

QStringList SummaryLines(const ExchangeReport& report, int device_count,
                         const FirewallInspector* firewall) {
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
    if (firewall != nullptr && firewall->Pending()) {
      lines << QStringLiteral("未找到模块，可能的原因：");
      lines << QStringLiteral("1. 模块不在本机所连的网段上，或未通电、网线未接好；");
      lines << QStringLiteral("2. 正在检查Windows防火墙……");
      return lines;
    }
    const FirewallFinding finding = FirewallCause(firewall != nullptr ? firewall->Inspect() : std::nullopt);
    if (finding.cause) {
      lines << QStringLiteral("未找到模块，可能的原因：");
      lines << QStringLiteral("1. 模块不在本机所连的网段上，或未通电、网线未接好；");
      lines << QStringLiteral("2. ") + finding.text;
    } else {
      lines << QStringLiteral("未找到模块，可能的原因：模块不在本机所连的网段上，或未通电、网线未接好。");
      lines << finding.text;
    }
  }
  return lines;
}

}  // namespace

QStringList SharedKeyLines(const ExchangeReport& report) {
  QStringList lines;
  for (const MacAddress& key : report.shared_keys)
    lines << QStringLiteral("MAC地址重复：多个模块使用%1，应答内容不同，列表中只显示先应答的模块，"
                            "无法区分；按计划表配置时不配置该MAC地址。")
                 .arg(MacText(key));
  return lines;
}

FirewallFinding FirewallCause(const std::optional<FirewallFacts>& facts) {
  if (facts) return KnownFirewallCause(*facts);
#ifdef _WIN32
  // The installer adds this very rule; a portable copy needs it by hand.
  return {true, QStringLiteral("Windows防火墙拦截了UDP端口60000的入站数据。") +
                    AsAdministrator({QString::fromUtf16(kAllowRuleCommand)})};
#else
  // The usual command comes along; the user guide's chapter has the
  // other firewalls.
  return {true, QStringLiteral("本机防火墙拦截了UDP端口60000的入站数据：请在防火墙中放行该端口"
                               "（例如 sudo ufw allow 60000/udp），详见使用说明") +
                    QString::fromUtf16(kGuideKeyHint) + QStringLiteral("中的“防火墙”一节。")};
#endif
}

QString OperationSummary(const ExchangeReport& report, int device_count,
                         const FirewallInspector* firewall) {
  if (report.mode == OperationMode::Idle) return {};
  return SummaryLines(report, device_count, firewall).join(u'\n') + u'\n' +
         QString::fromUtf16(kDiagnosticsKeyHint);
}

QString DiagnosticsText(const ExchangeReport& report, int device_count,
                        const QStringList& recent_trace, const FirewallInspector* firewall) {
  QStringList text;
  if (report.mode == OperationMode::Idle)
    text << QStringLiteral("尚未进行任何操作。");
  else
    text << SummaryLines(report, device_count, firewall);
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
