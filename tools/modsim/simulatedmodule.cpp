/*
 * Keeps one frame of kFrameSize bytes per module in ModuleBank, laid out like the modules'
 * datagrams: identity at 0 with the version at 14, name at 68 (64 bytes), command at 140, key MAC
 * at 141, shown MAC at 165, address, mask and gateway at 171, 175 and 179, time server at 217, and
 * interval at 221, low byte first. Handle checks a request, updates the frames it addresses and
 * calls Answer for each reply. Answer applies the module's quirks to a copy of the frame. frames_,
 * macs_, quirks_ and versions_ are indexed by the module's 1-based position minus one.
 */
#include "simulatedmodule.h"

#include <algorithm>
#include <cstring>

namespace modsim {
namespace {

const char kIdentity[] = "CH9126_MODULE_V1.03";
const char kFamily[] = "CH9126_MODULE";
constexpr int kVersionAt = 14;
constexpr int kVersionSize = 5;

// A null version means none was set, so the identity's own version bytes stay; otherwise the five
// bytes are zeroed first, so a shorter version leaves none of the old bytes behind.
void WriteVersion(QByteArray& f, const QByteArray& version) {
  if (version.isNull()) return;
  std::memset(f.data() + kVersionAt, 0, kVersionSize);
  std::memcpy(f.data() + kVersionAt, version.constData(),
              static_cast<std::size_t>(std::min<qsizetype>(version.size(), kVersionSize)));
}

void Put(QByteArray& f, int at, std::initializer_list<int> bytes) {
  for (int b : bytes) f[at++] = static_cast<char>(b);
}

std::uint8_t At(const QByteArray& f, int i) { return static_cast<std::uint8_t>(f[i]); }

void WriteName(QByteArray& f, QByteArray name) {
  name.truncate(64);
  std::memset(f.data() + 68, 0, 64);
  std::memcpy(f.data() + 68, name.constData(), static_cast<std::size_t>(name.size()));
}

// Compares the request's key bytes with one module's MAC; two cloned modules both match the same
// key.
bool SameKey(const QByteArray& f, const std::array<std::uint8_t, 6>& mac) {
  for (int i = 0; i < 6; ++i)
    if (At(f, 141 + i) != mac[i]) return false;
  return true;
}

// Writes the key and the shown MAC together, so the two always agree in a stored frame.
void WriteMac(QByteArray& f, const std::array<std::uint8_t, 6>& mac) {
  for (int i = 0; i < 6; ++i) f[141 + i] = f[165 + i] = static_cast<char>(mac[i]);
}

}  // namespace

// The last two bytes hold the number, high byte first: number 300 gives 02:43:48:00:01:2C.
std::array<std::uint8_t, 6> ModuleBank::MacOf(int module) {
  return {0x02, 0x43, 0x48, 0x00, static_cast<std::uint8_t>(module >> 8),
          static_cast<std::uint8_t>(module)};
}

// What a module holds when it leaves the factory: every module alike except
// for its MAC, and opaque bytes of its own that a configurator must hand back
// unchanged.
QByteArray ModuleBank::FactoryFrame(int module) {
  QByteArray f(kFrameSize, '\0');
  std::memcpy(f.data(), kIdentity, sizeof kIdentity - 1);
  const QByteArray name = QByteArrayLiteral("SNTP_MODULE11");
  std::memcpy(f.data() + 68, name.constData(), static_cast<std::size_t>(name.size()));
  WriteMac(f, MacOf(module));
  Put(f, 171, {192, 168, 0, 200});
  Put(f, 175, {255, 255, 255, 0});
  Put(f, 179, {192, 168, 0, 1});
  Put(f, 217, {192, 168, 0, 69});
  Put(f, 221, {0x60, 0xEA});  // 60000 x 10 ms
  Put(f, 19, {'F', 'W', '2', '.', '1', '7'});
  // Filler that differs per module, e.g. for module 1 byte 228 is (228 * 13 + 1) & 0xFF = 2965 &
  // 0xFF = 0x95.
  for (int i = 228; i < kFrameSize; ++i) f[i] = static_cast<char>((i * 13 + module) & 0xFF);
  return f;
}

ModuleBank::ModuleBank(int count, const std::vector<QByteArray>& names, int first)
    : first_(first) {
  frames_.reserve(static_cast<std::size_t>(count));
  quirks_.resize(static_cast<std::size_t>(count));
  versions_.resize(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    // In service: a name and an address of its own on the segment.
    const int n = Number(i);
    macs_.push_back(MacOf(n));
    QByteArray f = FactoryFrame(n);
    QByteArray name = i <= static_cast<int>(names.size()) && !names[i - 1].isNull()
                          ? names[i - 1]
                          : QStringLiteral("CLOCK-%1").arg(n, 3, 10, QLatin1Char('0')).toLatin1();
    WriteName(f, name);
    const int third = 1 + (n - 1) / 250;
    Put(f, 171, {192, 168, third, 2 + (n - 1) % 250});
    Put(f, 179, {192, 168, third, 1});
    // Written low byte first: number 1 gives 30001, which is stored as 0x31, 0x75.
    const int poll = 30000 + n;  // distinct, so a wiped interval shows
    Put(f, 221, {poll & 0xFF, poll >> 8});
    frames_.push_back(f);
  }
}

void ModuleBank::ResetToFactory() {
  for (int i = 1; i <= Count(); ++i) {
    QByteArray& f = frames_[static_cast<std::size_t>(i - 1)];
    // The factory frame carries the MAC of the module's number, so the stored MAC is written back
    // to keep a clone's shared MAC, and the stored version is written back as well.
    f = FactoryFrame(Number(i));
    WriteMac(f, macs_[static_cast<std::size_t>(i - 1)]);
    WriteVersion(f, versions_[static_cast<std::size_t>(i - 1)]);
  }
}

void ModuleBank::SetVersion(int module, const QByteArray& version) {
  // Longer versions are cut to five bytes; ResetToFactory and a restore write the stored version
  // again.
  versions_.at(module - 1) = version.left(kVersionSize);
  WriteVersion(frames_.at(module - 1), versions_.at(module - 1));
}

void ModuleBank::CloneMac(int module, int of) {
  auto& mac = macs_.at(module - 1);
  mac = MacOf(Number(of));
  WriteMac(frames_.at(module - 1), mac);
}

void ModuleBank::SetName(int module, const QByteArray& name) {
  WriteName(frames_.at(module - 1), name);
}

Reply ModuleBank::Answer(int module, std::uint8_t code) const {
  const Quirks& q = quirks_.at(module - 1);
  // The quirks change a copy, so they affect only what is sent and never the stored frame.
  QByteArray d = frames_.at(module - 1);
  d[140] = static_cast<char>(q.code.value_or(code));
  // Only the key bytes are replaced; the shown MAC at 165 stays the module's own.
  if (q.foreign_key) {
    const auto mac = MacOf(Number(*q.foreign_key));
    for (int i = 0; i < 6; ++i) d[141 + i] = static_cast<char>(mac[i]);
  }
  // A set length cuts the copy or pads it with 0xA5 bytes, e.g. a length ten bytes past the frame
  // adds ten A5 bytes.
  if (q.length) {
    const int n = *q.length;
    if (n < d.size()) d.truncate(n);
    else d.append(QByteArray(n - d.size(), static_cast<char>(0xA5)));
  }
  return Reply{d, q.repeat, q.delay_ms, module};
}

std::vector<Reply> ModuleBank::Handle(const QByteArray& request) {
  std::vector<Reply> replies;
  // A module reads only full-length requests carrying the protocol identity.
  if (request.size() < kFrameSize) return replies;
  if (std::memcmp(request.constData(), kFamily, sizeof kFamily - 1) != 0) return replies;
  const std::uint8_t code = At(request, 140);
  for (int n = 1; n <= Count(); ++n) {
    QByteArray& f = frames_[static_cast<std::size_t>(n - 1)];
    const Quirks& q = quirks_[static_cast<std::size_t>(n - 1)];
    const auto& mac = macs_[static_cast<std::size_t>(n - 1)];
    // Every module answers a search (4); only modules whose MAC equals the request's key answer a
    // set (1) or a restore (3). The reply code is the request code with the top bit set: 0x84,
    // 0x81 or 0x83.
    switch (code) {
      case 4:
        break;
      case 1:  // set parameters: name, addresses, time source
        if (!SameKey(request, mac)) continue;
        if (q.no_confirm) continue;
        // The module answers with its frame unchanged and keeps its old settings.
        if (q.confirm_old) break;
        // Takes the name, the twelve bytes of address, mask and gateway, and the time server with
        // the interval; every other byte of the frame, the filler included, stays as it was.
        std::memcpy(f.data() + 68, request.constData() + 68, 64);
        std::memcpy(f.data() + 171, request.constData() + 171, 12);
        std::memcpy(f.data() + 217, request.constData() + 217, 6);
        if (q.confirm_ip) std::memcpy(f.data() + 171, q.confirm_ip->data(), 4);
        break;
      case 3:  // restore factory settings
        if (!SameKey(request, mac)) continue;
        f = FactoryFrame(Number(n));
        WriteMac(f, mac);
        WriteVersion(f, versions_[static_cast<std::size_t>(n - 1)]);
        break;
      default:
        // An unknown code gets no reply from any module, because the return happens while handling
        // the first module.
        return replies;
    }
    // A muted module still applies a change or a restore; it only sends nothing.
    if (!q.mute)
      replies.push_back(Answer(n, static_cast<std::uint8_t>(code | 0x80)));
  }
  return replies;
}

}  // namespace modsim
