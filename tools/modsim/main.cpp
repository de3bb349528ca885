// modsim: simulated clock modules behind UDP port 50000.
//
// Each module answers as one on a real segment would: a search with its
// current settings (0x84), a set-parameters request addressed to its MAC by
// taking the new name and settings and answering 0x81, a restore addressed to
// it by returning to factory settings and answering 0x83. Replies are
// broadcast to 255.255.255.255:60000. Options make modules answer several
// times, late, never, with another code, with another module's MAC, or with
// short or over-long datagrams; confirm a change with their old values or
// with another IP address; or be cloned boards sharing one MAC.
//
// Safety: it refuses to start while any interface other than loopback is up
// (run it in a private network namespace), unless --allow-lan is given.
// It prints "modsim: ready ..." on stdout once it listens, prints its totals
// on stderr and exits 0 on SIGTERM or SIGINT, or after --exit-after-ms.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QStringEncoder>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "simulatedmodule.h"

namespace {

// Runs a set of simulated modules held by modsim::ModuleBank on one UDP socket. main turns the
// options into names, per-module quirks, cloned MACs and versions, binds the socket, then passes
// every received datagram to the bank's Handle and broadcasts each reply that Handle returns, at
// once or after the reply's delay. The order of setup matters: the bank is built with its names
// before --factory resets it, and quirks, clones and versions are applied to the finished bank.
// g_signal_fd is the write end of a socket pair: the signal handler writes to it, and a notifier
// on the other end quits the event loop, so the totals print after exec returns.
int g_signal_fd = -1;

// Only writes one byte to the socket pair and leaves the quitting to the event loop watching the
// other end; the write's result is dropped because a handler has no way to report it.
void OnSignal(int) {
  const char c = 1;
  [[maybe_unused]] auto n = ::write(g_signal_fd, &c, 1);
}

// Exit status 2 for every bad option or startup failure, which tells it apart from the exit status
// 0 of a normal quit.
[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "modsim: %s\n", qPrintable(message));
  std::exit(2);
}

// Upper-case hex of n bytes starting at `from`, separated by colons, e.g. a key as
// 02:43:48:00:00:01; mid clips at the end of the data, so a short datagram gives fewer bytes or
// none.
QString Hex(const QByteArray& d, int from, int n) {
  return d.mid(from, n).toHex(':').toUpper();
}

// "V" applies to every module, "I=V" to module I (1-based).
struct Selected {
  int module;  // 0 = all
  QString value;
};

// Splits at the first '='. Without one, a value-taking option applies the whole text to every
// module (--repeat 3 gives {0, "3"}), while a flag option reads the text as the module (--mute 2
// gives {2, ""}); --repeat 2=5 gives {2, "5"}. A module other than "all" or 1..count ends the
// program.
Selected ParseSelector(const QString& option, const QString& text, int count, bool value_needed) {
  const qsizetype eq = text.indexOf(QLatin1Char('='));
  QString who = eq < 0 ? (value_needed ? QStringLiteral("all") : text) : text.left(eq);
  const QString value = eq < 0 ? (value_needed ? text : QString()) : text.mid(eq + 1);
  if (who == QLatin1String("all")) return {0, value};
  bool ok = false;
  const int n = who.toInt(&ok);
  if (!ok || n < 1 || n > count)
    Fail(QStringLiteral("--%1 %2: module must be 1..%3 or all").arg(option, text).arg(count));
  return {n, value};
}

// UTF-8 bytes of `text`, with \xNN standing for the byte NN (control bytes,
// bytes that are not text).
QByteArray UnescapeBytes(const QString& text) {
  // Scanning the UTF-8 bytes copies a multi-byte character byte by byte, so it can never be taken
  // for an escape.
  const QByteArray utf8 = text.toUtf8();
  QByteArray out;
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    bool ok = false;
    // The two characters after a possible "\x" are parsed first. The escape counts only if "\x" is
    // really there, both digits exist (i + 4 <= size) and both are hex, e.g. "V\x01" gives 'V'
    // then the byte 0x01; otherwise the backslash is copied as it stands.
    const int b = utf8.mid(i + 2, 2).toInt(&ok, 16);
    if (utf8.mid(i, 2) == "\\x" && i + 4 <= utf8.size() && ok) {
      out.append(static_cast<char>(b));
      // Skips the 'x' and both digits; the loop's ++i then moves past the backslash.
      i += 3;
    } else {
      out.append(utf8[i]);
    }
  }
  return out;
}

// Base 0 accepts hex with a 0x prefix, as in --code 0x81, and octal with a leading 0; any text
// that is not a number in lo..hi ends the program.
int ParseInt(const QString& option, const QString& text, int lo, int hi) {
  bool ok = false;
  const int v = text.toInt(&ok, 0);
  if (!ok || v < lo || v > hi)
    Fail(QStringLiteral("--%1: %2 is not a number in %3..%4").arg(option, text).arg(lo).arg(hi));
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("modsim"));

  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral(
      "Simulated clock modules on UDP port 50000, answering to port 60000 by broadcast.\n"
      "Per-module options take V (every module) or I=V (module I, 1-based) and may repeat."));
  p.addHelpOption();
  const QCommandLineOption modules_opt(QStringLiteral("modules"), QStringLiteral("Number of modules (default 3)."), QStringLiteral("N"), QStringLiteral("3"));
  const QCommandLineOption preset_opt(QStringLiteral("preset"), QStringLiteral("Named setup: 'demo' gives module 1 the Chinese name 一号楼母钟 and module 2 走廊子钟."), QStringLiteral("NAME"));
  const QCommandLineOption name_opt(QStringLiteral("name"), QStringLiteral("Name of module I, given in UTF-8, sent as GBK."), QStringLiteral("I=TEXT"));
  const QCommandLineOption repeat_opt(QStringLiteral("repeat"), QStringLiteral("Send every answer K times."), QStringLiteral("[I=]K"));
  const QCommandLineOption delay_opt(QStringLiteral("delay-ms"), QStringLiteral("Answer MS milliseconds late."), QStringLiteral("[I=]MS"));
  const QCommandLineOption mute_opt(QStringLiteral("mute"), QStringLiteral("Module I (or all) never answers."), QStringLiteral("I|all"));
  const QCommandLineOption code_opt(QStringLiteral("code"), QStringLiteral("Answer with command code CODE (e.g. 0x81) instead of the right one."), QStringLiteral("[I=]CODE"));
  const QCommandLineOption foreign_opt(QStringLiteral("foreign-mac"), QStringLiteral("Module I answers with module J's MAC as its key."), QStringLiteral("I=J"));
  const QCommandLineOption length_opt(QStringLiteral("length"), QStringLiteral("Answer with datagrams of LEN bytes (cut, or padded with A5 past 368)."), QStringLiteral("[I=]LEN"));
  const QCommandLineOption no_confirm_opt(QStringLiteral("no-confirm"), QStringLiteral("Module I (or all) answers searches but ignores set-parameters requests: it takes nothing and never confirms."), QStringLiteral("I|all"));
  const QCommandLineOption confirm_old_opt(QStringLiteral("confirm-old"), QStringLiteral("Module I (or all) answers set-parameters with its old settings and keeps them, as firmware that refused the change."), QStringLiteral("I|all"));
  const QCommandLineOption confirm_ip_opt(QStringLiteral("confirm-ip"), QStringLiteral("Module I takes set-parameters but ends with IP address ADDR, and confirms that."), QStringLiteral("I=ADDR"));
  const QCommandLineOption same_mac_opt(QStringLiteral("same-mac"), QStringLiteral("Module I is a cloned board of module J: it has J's MAC (key and shown) and takes every request addressed to it; its name and addresses stay its own."), QStringLiteral("I=J"));
  const QCommandLineOption version_opt(QStringLiteral("module-version"), QStringLiteral("Module I (or all) reports VERSION in its identity after CH9126_MODULE_ instead of V1.03 (at most 5 bytes; \\xNN for any byte)."), QStringLiteral("[I=]VERSION"));
  const QCommandLineOption factory_opt(QStringLiteral("factory"), QStringLiteral("Every module as it leaves the factory: name SNTP_MODULE11, address 192.168.0.200, NTP server 192.168.0.69, poll interval 60000; only the MACs differ. --name still applies."));
  const QCommandLineOption log_opt(QStringLiteral("log"), QStringLiteral("Log every datagram received (and every answer sent) to stderr."));
  const QCommandLineOption lan_opt(QStringLiteral("allow-lan"), QStringLiteral("Start even while a non-loopback interface is up."));
  const QCommandLineOption exit_opt(QStringLiteral("exit-after-ms"), QStringLiteral("Exit by itself after MS milliseconds."), QStringLiteral("MS"));
  const QCommandLineOption gap_opt(QStringLiteral("gap-us"), QStringLiteral("Wait US microseconds before each answer datagram, as a wire would space them (about 35 at 100 Mbit/s)."), QStringLiteral("US"), QStringLiteral("0"));
  const QCommandLineOption port_opt(QStringLiteral("port"), QStringLiteral("Port the modules listen on (default 50000)."), QStringLiteral("PORT"), QStringLiteral("50000"));
  const QCommandLineOption first_opt(QStringLiteral("first"), QStringLiteral("Number of the first module: its MAC, address and default name (default 1), so that two simulators on two segments differ."), QStringLiteral("N"), QStringLiteral("1"));
  const QCommandLineOption reply_port_opt(QStringLiteral("reply-port"), QStringLiteral("Port the answers go to (default 60000)."), QStringLiteral("PORT"), QStringLiteral("60000"));
  p.addOptions({modules_opt, preset_opt, name_opt, repeat_opt, delay_opt, mute_opt, code_opt,
                foreign_opt, length_opt, no_confirm_opt, confirm_old_opt, confirm_ip_opt, same_mac_opt, version_opt, factory_opt, log_opt, lan_opt, exit_opt, gap_opt, port_opt, reply_port_opt, first_opt});
  p.process(app);

  // Checked before anything else is set up, because every answer is a broadcast and would go out
  // on any real network that is up.
  if (!p.isSet(lan_opt)) {
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
      const auto flags = iface.flags();
      if (flags.testFlag(QNetworkInterface::IsUp) && !flags.testFlag(QNetworkInterface::IsLoopBack))
        Fail(QStringLiteral("refusing to start: interface %1 is up, so answers could reach a real "
                            "network. Run inside a private network namespace, or pass --allow-lan.")
                 .arg(iface.name()));
    }
  }

  // Zero modules is allowed: the simulator then listens and counts datagrams but never answers,
  // since Handle has no module to ask.
  const int count = ParseInt(QStringLiteral("modules"), p.value(modules_opt), 0, 4096);
  const quint16 port = static_cast<quint16>(ParseInt(QStringLiteral("port"), p.value(port_opt), 1, 65535));
  const quint16 reply_port = static_cast<quint16>(ParseInt(QStringLiteral("reply-port"), p.value(reply_port_opt), 1, 65535));
  const bool log = p.isSet(log_opt);
  // A gap of 0 turns the busy-wait in send off.
  const int gap_us = ParseInt(QStringLiteral("gap-us"), p.value(gap_opt), 0, 1000000);

  // Names: the preset first, then --name over it.
  std::vector<QString> texts(static_cast<std::size_t>(count));
  // Only the first two modules get preset names, and only if they exist; --name entries below
  // overwrite them.
  if (p.isSet(preset_opt)) {
    if (p.value(preset_opt) != QLatin1String("demo"))
      Fail(QStringLiteral("--preset: unknown preset %1 (known: demo)").arg(p.value(preset_opt)));
    if (count >= 1) texts[0] = QStringLiteral("一号楼母钟");
    if (count >= 2) texts[1] = QStringLiteral("走廊子钟");
  }
  for (const QString& v : p.values(name_opt)) {
    const Selected s = ParseSelector(QStringLiteral("name"), v, count, true);
    // A name has to target one module: "all" is refused, and so is a text without '=', which
    // ParseSelector would read as a value for every module.
    if (s.module == 0) Fail(QStringLiteral("--name needs I=TEXT"));
    texts[static_cast<std::size_t>(s.module - 1)] = s.value;
  }
  std::vector<QByteArray> names(static_cast<std::size_t>(count));
  // Only the names that were given are encoded; the others stay null, so the bank falls back to
  // its own default name. Each name must encode to GBK without error and fit the 64-byte name
  // field.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].isNull()) continue;
    QStringEncoder gbk("GBK");
    names[i] = gbk.encode(texts[i]);
    if (gbk.hasError()) Fail(QStringLiteral("--name: %1 cannot be written in GBK").arg(texts[i]));
    if (names[i].size() > 64) Fail(QStringLiteral("--name: %1 is longer than 64 GBK bytes").arg(texts[i]));
  }
  // The first module's number also shifts every later module's number, so two simulators started
  // with different --first values get different MACs and addresses.
  const int first = ParseInt(QStringLiteral("first"), p.value(first_opt), 1, 60000);
  modsim::ModuleBank bank(count, names, first);
  // ResetToFactory rewrites every frame, names included, so the given names are written back
  // afterwards; modules without a given name keep the factory name.
  if (p.isSet(factory_opt)) {
    bank.ResetToFactory();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (!names[i].isNull()) bank.SetName(static_cast<int>(i) + 1, names[i]);
  }

  // Runs `apply` on the quirks of each module that an option selects, once per occurrence, so a
  // later occurrence overrides an earlier one for the same module: --delay-ms 100 --delay-ms 2=0
  // delays every module except module 2.
  auto for_selected = [&](const QCommandLineOption& opt, bool value_needed, auto apply) {
    for (const QString& v : p.values(opt)) {
      const Selected s = ParseSelector(opt.names().first(), v, count, value_needed);
      for (int n = 1; n <= count; ++n)
        if (s.module == 0 || s.module == n) apply(bank.QuirksOf(n), s.value);
    }
  };
  for_selected(repeat_opt, true, [](modsim::Quirks& q, const QString& v) { q.repeat = ParseInt(QStringLiteral("repeat"), v, 0, 1000); });
  for_selected(delay_opt, true, [](modsim::Quirks& q, const QString& v) { q.delay_ms = ParseInt(QStringLiteral("delay-ms"), v, 0, 600000); });
  for_selected(mute_opt, false, [](modsim::Quirks& q, const QString&) { q.mute = true; });
  for_selected(no_confirm_opt, false, [](modsim::Quirks& q, const QString&) { q.no_confirm = true; });
  for_selected(code_opt, true, [](modsim::Quirks& q, const QString& v) { q.code = static_cast<std::uint8_t>(ParseInt(QStringLiteral("code"), v, 0, 255)); });
  // J is turned into a MAC by its number, so any value in 1..65535 is taken, whether or not the
  // bank holds that module.
  for_selected(foreign_opt, true, [&](modsim::Quirks& q, const QString& v) { q.foreign_key = ParseInt(QStringLiteral("foreign-mac"), v, 1, 65535); });
  for_selected(confirm_old_opt, false, [](modsim::Quirks& q, const QString&) { q.confirm_old = true; });
  for_selected(confirm_ip_opt, true, [](modsim::Quirks& q, const QString& v) {
    const QHostAddress a(v);
    bool ok = false;
    const quint32 ip = a.toIPv4Address(&ok);
    if (!ok) Fail(QStringLiteral("--confirm-ip: %1 is not an IPv4 address").arg(v));
    q.confirm_ip = std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(ip >> 24), static_cast<std::uint8_t>(ip >> 16),
                                               static_cast<std::uint8_t>(ip >> 8), static_cast<std::uint8_t>(ip)};
  });
  // CloneMac changes both the key and the shown MAC of module I, so requests addressed to module J
  // reach both boards.
  for (const QString& v : p.values(same_mac_opt)) {
    const Selected s = ParseSelector(QStringLiteral("same-mac"), v, count, true);
    if (s.module == 0) Fail(QStringLiteral("--same-mac needs I=J"));
    bank.CloneMac(s.module, ParseInt(QStringLiteral("same-mac"), s.value, 1, count));
  }
  // Versions are kept by the bank rather than in the quirks, so a factory restore puts them back;
  // "all" applies one version to every module.
  for (const QString& v : p.values(version_opt)) {
    const Selected s = ParseSelector(QStringLiteral("module-version"), v, count, true);
    const QByteArray version = UnescapeBytes(s.value);
    if (version.size() > 5) Fail(QStringLiteral("--module-version: %1 is longer than 5 bytes").arg(s.value));
    for (int n = 1; n <= count; ++n)
      if (s.module == 0 || s.module == n) bank.SetVersion(n, version);
  }
  // The length quirk shapes only the answers that Answer builds; stored frames keep their size.
  for_selected(length_opt, true, [](modsim::Quirks& q, const QString& v) { q.length = ParseInt(QStringLiteral("length"), v, 0, 65507); });

  QUdpSocket socket;
  // ShareAddress with ReuseAddressHint lets this bind share the port with other sockets bound with
  // the same options.
  if (!socket.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
    Fail(QStringLiteral("cannot listen on UDP port %1: %2").arg(port).arg(socket.errorString()));
  // A large send buffer lets a burst of answers (many modules, each repeated) be queued; a send
  // that still fails is counted and reported instead of stopping the simulator.
  socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4 * 1024 * 1024);

  quint64 received = 0, sent = 0, send_failures = 0;
  // Sends one reply `repeat` times as broadcasts to reply_port, so a repeat of 0 sends nothing. A
  // write shorter than the datagram counts as a failure.
  auto send = [&](const modsim::Reply& r) {
    for (int k = 0; k < r.repeat; ++k) {
      if (gap_us > 0) {  // busy-wait: sleeping is far coarser than a wire's spacing
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(gap_us);
        while (std::chrono::steady_clock::now() < until) {
        }
      }
      const qint64 n = socket.writeDatagram(r.datagram, QHostAddress::Broadcast, reply_port);
      if (n == r.datagram.size()) {
        ++sent;
      } else {
        ++send_failures;
        std::fprintf(stderr, "modsim: module %d: send failed: %s\n", r.module, qPrintable(socket.errorString()));
      }
      // Logs the command byte at 140 and the key at 141..146; an answer cut to 140 bytes or fewer
      // logs command 00 and a shorter key or none.
      if (log)
        std::fprintf(stderr, "modsim: module %d sent %lld bytes, command %02X, key %s\n", r.module,
                     static_cast<long long>(r.datagram.size()),
                     r.datagram.size() > 140 ? static_cast<std::uint8_t>(r.datagram[140]) : 0,
                     qPrintable(Hex(r.datagram, 141, 6)));
    }
  };

  // Reads until nothing is pending, so datagrams that arrived together are all handled in one
  // pass.
  QObject::connect(&socket, &QUdpSocket::readyRead, [&] {
    while (socket.hasPendingDatagrams()) {
      // The buffer is sized from pendingDatagramSize and then cut to what readDatagram returned; a
      // failed read ends this pass.
      QByteArray d(static_cast<qsizetype>(socket.pendingDatagramSize()), '\0');
      QHostAddress from;
      quint16 from_port = 0;
      const qint64 n = socket.readDatagram(d.data(), d.size(), &from, &from_port);
      if (n < 0) break;
      d.truncate(n);
      ++received;
      if (log)
        std::fprintf(stderr, "modsim: received %lld bytes from %s:%u, command %s, target %s\n",
                     static_cast<long long>(n), qPrintable(from.toString()), from_port,
                     n > 140 ? qPrintable(Hex(d, 140, 1)) : "-",
                     n > 146 ? qPrintable(Hex(d, 141, 6)) : "-");
      // Delayed replies are sent by a single-shot timer tied to the socket; the reply is captured
      // by value, and send is captured by reference because it lives in main until exec returns.
      for (const modsim::Reply& r : bank.Handle(d)) {
        if (r.delay_ms > 0) QTimer::singleShot(r.delay_ms, &socket, [&send, r] { send(r); });
        else send(r);
      }
    }
  });

  // The handler writes to fds[0]; the notifier on fds[1] reports that byte inside the event loop,
  // where quitting the application is allowed.
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) Fail(QStringLiteral("socketpair failed"));
  g_signal_fd = fds[0];
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  QSocketNotifier signal_notifier(fds[1], QSocketNotifier::Read);
  QObject::connect(&signal_notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  // The timer quits the same way a signal does, so the totals are printed in both cases.
  if (p.isSet(exit_opt))
    QTimer::singleShot(ParseInt(QStringLiteral("exit-after-ms"), p.value(exit_opt), 0, 86400000), &app, &QCoreApplication::quit);

  // Flushed at once because stdout to a pipe is buffered, and a process waiting for this line
  // would otherwise not see it until exit.
  std::printf("modsim: ready, %d modules on UDP port %u\n", count, port);
  std::fflush(stdout);
  const int rc = app.exec();
  std::fprintf(stderr, "modsim: done, %llu datagrams in, %llu answers out, %llu sends failed\n",
               static_cast<unsigned long long>(received), static_cast<unsigned long long>(sent),
               static_cast<unsigned long long>(send_failures));
  return rc;
}
