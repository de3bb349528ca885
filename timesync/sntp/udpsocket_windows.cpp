// Winsock with its receive stamps where the system offers them, and a
// look-up on a thread of its own that can be given up on (Windows has no
// asynchronous getaddrinfo that every version keeps).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sntpclient.h"
#include "udpaddress.h"
#include "udpsocket.h"

namespace timesync {

namespace {

// Winsock is started once for the process and left running to its end.
void StartWinsock() {
  static const int started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) throw SntpError(SocketErrorText("启动Winsock", started));
}

[[noreturn]] void ThrowSocketError(const std::string& doing) {
  throw SntpError(SocketErrorText(doing, WSAGetLastError()));
}

std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const wchar_t* text, int length) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

// Waits until `s` has a datagram to read, at most `wait` (null: no limit).
// False on a time-out, or when the wait itself failed.
bool WaitReadable(SOCKET s, timeval* wait) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  return ::select(0, &readable, nullptr, nullptr, wait) > 0;
}

// Any datagram fits: the real length of an over-long answer is known, as
// with MSG_TRUNC on POSIX, which Winsock lacks.
constexpr std::size_t kLargestDatagram = 65536;

}  // namespace

std::string SocketErrorDescription(int error_number) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error_number), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || text == nullptr) return "未知错误";
  int length = static_cast<int>(n);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                        text[length - 1] == L' ' || text[length - 1] == L'.'))
    --length;
  std::string out = Utf8(text, length);
  LocalFree(text);
  return out;
}

int MessageTooLongError() { return WSAEMSGSIZE; }

Resolved ResolveIpv4(const std::string& name, int timeout_ms) {
  StartWinsock();
  // Shared by the waiter and the look-up's thread, which may outlive the
  // wait: a running look-up cannot be cancelled.
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    Resolved result;
  };
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, wide = Wide(name)] {
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    ADDRINFOW* list = nullptr;
    Resolved r;
    const int rc = GetAddrInfoW(wide.c_str(), nullptr, &hints, &list);
    if (rc == 0 && list != nullptr) {
      r.status = Resolved::Status::kFound;
      r.ipv4 = ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    } else {
      r.detail = SocketErrorDescription(rc);
    }
    if (list != nullptr) FreeAddrInfoW(list);
    const std::lock_guard<std::mutex> hold(lookup->mutex);
    lookup->result = std::move(r);
    lookup->done = true;
    lookup->done_changed.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(lookup->mutex);
  const auto done = [&] { return lookup->done; };
  if (timeout_ms < 0) {
    lookup->done_changed.wait(hold, done);
  } else if (!lookup->done_changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), done)) {
    return {Resolved::Status::kTimedOut, 0, {}};
  }
  return lookup->result;
}

// Winsock's receive stamps (SIO_TIMESTAMPING, Windows 10 build 20348 and
// later, where the adapter is set up for them): a software stamp is a reading
// of the performance counter as the datagram passed the adapter's driver,
// turned into this computer's time by its age.
struct SntpSocket::Stamping {
  LPFN_WSARECVMSG receive_message = nullptr;  // set when stamps were granted
  LONGLONG counter_per_second = 0;
  LONGLONG counter_at_send = 0;
};

namespace {

// The names of mstcpip.h, which declares them only for the newest targets.
constexpr DWORD kSioTimestamping = _WSAIOW(IOC_VENDOR, 235);
constexpr ULONG kTimestampingRx = 0x1;
constexpr INT kSoTimestamp = 0x300A;
struct TimestampingConfig {
  ULONG Flags;
  USHORT TxTimestampsBuffered;
};

LONGLONG Counter() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// Asks for receive stamps; the receive call that returns them, or null.
LPFN_WSARECVMSG EnableArrivalStamps(SOCKET s) {
  TimestampingConfig config{kTimestampingRx, 0};
  DWORD returned = 0;
  if (WSAIoctl(s, kSioTimestamping, &config, sizeof(config), nullptr, 0, &returned, nullptr,
               nullptr) != 0)
    return nullptr;
  GUID id = WSAID_WSARECVMSG;
  LPFN_WSARECVMSG call = nullptr;
  if (WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof(id), &call, sizeof(call),
               &returned, nullptr, nullptr) != 0)
    return nullptr;
  return call;
}

}  // namespace

SntpSocket::SntpSocket() : stamping_(std::make_unique<Stamping>()) {}

SntpSocket::~SntpSocket() {
  if (handle_ != -1) closesocket(static_cast<SOCKET>(handle_));
}

void SntpSocket::Prepare() {
  if (handle_ == -1) {
    StartWinsock();
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) ThrowSocketError("创建UDP套接字");
    handle_ = static_cast<std::intptr_t>(s);
    // Windows reports an ICMP "port unreachable" for an earlier send as a
    // failed read; on POSIX an unconnected socket never sees it. Off, so a
    // server that is down is a time-out on both.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof(report), nullptr, 0, &returned, nullptr,
             nullptr);
    stamping_->receive_message = EnableArrivalStamps(s);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    stamping_->counter_per_second = frequency.QuadPart;
  }
  // A reply that came after its query timed out must not be taken as the
  // answer to this one.
  const SOCKET s = static_cast<SOCKET>(handle_);
  std::vector<char> scratch(kLargestDatagram);
  timeval now{};
  while (WaitReadable(s, &now)) {
    if (::recv(s, scratch.data(), static_cast<int>(scratch.size()), 0) == SOCKET_ERROR &&
        WSAGetLastError() != WSAECONNRESET)
      return;
  }
}

void SntpSocket::Send(const SntpPacket& packet, const Ipv4Endpoint& to) {
  const sockaddr_in address = ToSockaddr(to);
  stamping_->counter_at_send = Counter();
  const int sent = ::sendto(static_cast<SOCKET>(handle_), reinterpret_cast<const char*>(packet.data()),
                            static_cast<int>(packet.size()), 0,
                            reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  if (sent == SOCKET_ERROR) ThrowSocketError("发送校时请求");
}

SntpSocket::Datagram SntpSocket::Receive(
    std::optional<std::chrono::steady_clock::time_point> deadline, std::uint8_t* buffer,
    std::size_t capacity) {
  using Clock = std::chrono::steady_clock;
  const SOCKET s = static_cast<SOCKET>(handle_);
  std::vector<char> whole(kLargestDatagram);
  for (;;) {
    timeval wait{};
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      const long ms = left.count() > 0 ? static_cast<long>(left.count()) : 0;
      wait.tv_sec = ms / 1000;
      wait.tv_usec = (ms % 1000) * 1000;
    }
    // A time-out, or a failed wait: nothing read.
    if (!WaitReadable(s, deadline ? &wait : nullptr)) return {};
    sockaddr_in from{};
    int from_size = sizeof(from);
    int n = SOCKET_ERROR;
    std::optional<LONGLONG> stamp;
    if (stamping_->receive_message != nullptr) {
      alignas(WSACMSGHDR) char control[128];
      WSABUF data{static_cast<ULONG>(whole.size()), whole.data()};
      WSAMSG message{};
      message.name = reinterpret_cast<sockaddr*>(&from);
      message.namelen = from_size;
      message.lpBuffers = &data;
      message.dwBufferCount = 1;
      message.Control = {sizeof(control), control};
      DWORD received = 0;
      if (stamping_->receive_message(s, &message, &received, nullptr, nullptr) == 0) {
        n = static_cast<int>(received);
        for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&message); c != nullptr;
             c = WSA_CMSG_NXTHDR(&message, c)) {
          if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == kSoTimestamp &&
              c->cmsg_len >= WSA_CMSG_LEN(sizeof(UINT64))) {
            UINT64 value = 0;
            std::memcpy(&value, WSA_CMSG_DATA(c), sizeof(value));
            stamp = static_cast<LONGLONG>(value);
          }
        }
      }
    } else {
      n = ::recvfrom(s, whole.data(), static_cast<int>(whole.size()), 0,
                     reinterpret_cast<sockaddr*>(&from), &from_size);
    }
    if (n == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAECONNRESET) continue;  // see SIO_UDP_CONNRESET
      ThrowSocketError("读取服务器回复");
    }
    Datagram got{true, static_cast<std::size_t>(n), FromSockaddr(from), std::nullopt};
    if (stamp) {
      const LONGLONG counter_now = Counter();
      got.arrived_ns = CounterStampToClock(*stamp, stamping_->counter_at_send, counter_now,
                                           stamping_->counter_per_second,
                                           UtcNowMicroseconds() * 1000);
    }
    std::copy_n(whole.data(), std::min(got.length, capacity), buffer);
    return got;
  }
}

// Windows gives send stamps only through WSASendMsg with an identifier and a
// later poll by it; the clock read right before the send stands in for them.
std::optional<std::int64_t> SntpSocket::SentStamp(std::chrono::milliseconds) {
  return std::nullopt;
}

}  // namespace timesync
