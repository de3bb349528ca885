/*
 * Turns proposed network settings into warning lines and appends them to a question.
 * SettingWarnings converts each address to a 32-bit integer, first octet highest, so the mask,
 * gateway and host checks are plain bit operations. Dotted gives the text used in the messages and
 * in the match against this PC's addresses.
 */
#include "settingwarnings.h"

#include <bit>
#include <cstdint>

namespace clockcfg {
namespace {

std::uint32_t ToUint(const Ipv4Address& a) {
  return (std::uint32_t{a[0]} << 24) | (std::uint32_t{a[1]} << 16) | (std::uint32_t{a[2]} << 8) |
         std::uint32_t{a[3]};
}

QString Dotted(const Ipv4Address& a) {
  return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

bool Contiguous(std::uint32_t mask) {
  // Ones from the left, then zeros: the inverted mask plus one is a power of two.
  return std::has_single_bit(~mask + 1) || mask == 0;
}

}  // namespace

QStringList SettingWarnings(const ProposedSettings& settings,
                            const std::vector<ListedModule>& others,
                            const QStringList& local_addresses) {
  QStringList warnings;
  const QString ip_text = Dotted(settings.ip);
  // Only the first listed module with the same address is named, then the loop stops.
  for (const ListedModule& other : others) {
    if (other.ip != settings.ip) continue;
    const QString who = other.label.isEmpty()
                            ? QStringLiteral("列表第%1行的模块").arg(other.row)
                            : other.label;
    warnings << QStringLiteral("IP地址%1与%2相同，地址冲突。").arg(ip_text, who);
    break;
  }
  // The match is on text, so a local address counts only when it is written exactly as Dotted
  // writes it.
  if (local_addresses.contains(ip_text))
    warnings << QStringLiteral("IP地址%1是本机的地址，地址冲突。").arg(ip_text);

  const std::uint32_t ip = ToUint(settings.ip);
  const std::uint32_t mask = ToUint(settings.mask);
  const std::uint32_t gateway = ToUint(settings.gateway);
  const bool contiguous = Contiguous(mask);
  if (!contiguous)
    warnings << QStringLiteral("子网掩码%1不连续（应如255.255.255.0，1位在前连续）。").arg(Dotted(settings.mask));
  if (gateway != 0 && (gateway & mask) != (ip & mask))
    warnings << QStringLiteral("默认网关%1不在IP地址%2、子网掩码%3的网段内。")
                    .arg(Dotted(settings.gateway), ip_text, Dotted(settings.mask));
  const int prefix = std::popcount(mask);
  if (contiguous && prefix <= 30) {
    if ((ip & ~mask) == 0)
      warnings << QStringLiteral("IP地址%1是其网段的网络地址，其他设备通常无法访问该模块。").arg(ip_text);
    else if ((ip | mask) == 0xFFFFFFFFu)
      warnings << QStringLiteral("IP地址%1是其网段的广播地址，其他设备通常无法访问该模块。").arg(ip_text);
  }
  return warnings;
}

// With no warnings, the question is returned unchanged.
QString QuestionWithWarnings(const QString& question, const QStringList& warnings) {
  if (warnings.isEmpty()) return question;
  QString text = question + QStringLiteral("\n\n请注意：");
  for (const QString& w : warnings) text += QStringLiteral("\n· ") + w;
  return text;
}

}  // namespace clockcfg
