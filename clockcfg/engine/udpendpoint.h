// The real module link (`UdpServer1`) and the real 200 ms timer
// (`Timer1`), for the exchange engine's seams.
//
// UdpEndpoint: one IPv4 UDP socket bound to 0.0.0.0:60000 without address
// sharing, so a port held by another program is reported (EndpointError)
// rather than silently shared. It is bound by the first Open() and stays open.
// Requests go to 255.255.255.255:50000.
//
// Broadcast() sends through the route for 255.255.255.255; BroadcastVia()
// through one adapter (IP_PKTINFO with its interface index and its IPv4
// address as the source), which reaches the segment behind it with or without
// a default route. The source matters on Windows: Qt hands both to
// WSASendMsg in IN_PKTINFO, whose ipi_addr is the source put in the IP
// header, so given only the index Windows sends from 0.0.0.0, which small
// module stacks drop. (On Linux Qt puts the address in ipi_addr too, which
// Linux ignores when sending: there the interface's own address is the
// source.) Both send from the one socket, so every request leaves from port
// 60000.
//
// A listener thread of the endpoint owns the socket: it reads every datagram
// as soon as it arrives into an in-process queue, and the datagrams are then
// handed whole (any length up to 65507 bytes), with the index of the adapter
// they came in on, to the datagram handler one at a time, in arrival order,
// on the thread that created the endpoint (the UI thread). So a burst of
// answers from 255 modules waits in memory rather than in the kernel's
// receive queue, which an unprivileged program cannot make larger than
// net.core.rmem_max, and a slow redraw on the UI thread loses nothing.
// Open(), Broadcast() and BroadcastVia() return only once the listener
// thread has done them.
//
// Neither side hogs its thread: the UI thread is handed at most
// kHandOverBatch datagrams per turn of its event loop, so a stream of
// datagrams never keeps timers, painting and input waiting; the listener
// thread reads at most kReadBatch per wake-up, so a send waiting for it is
// not held by a flood.
//
// QtRetryTimer: a repeating 200 ms QTimer; Start() on a running timer keeps
// its rhythm.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QNetworkDatagram>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "exchangeengine.h"
#include "platform.h"
#include "portholders.h"

namespace clockcfg {

inline constexpr quint16 kLocalPort = 60000;   // the configurator's endpoint
inline constexpr quint16 kModulePort = 50000;  // where modules listen
// Asked of the kernel for the receive queue; Linux caps it at
// net.core.rmem_max (and doubles it for bookkeeping).
inline constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;
// Datagrams read but not yet handled are kept up to this many bytes; beyond
// it (a flood, never a segment of modules) they are dropped and counted.
// Each queued datagram counts its bytes plus kQueuedDatagramOverhead, what
// holding it costs whatever its length, so a flood of empty or tiny
// datagrams is bounded too.
inline constexpr qsizetype kMaxQueuedBytes = 16 * 1024 * 1024;
inline constexpr qsizetype kQueuedDatagramOverhead = 64;
// Datagrams handed over in one turn of the event loop. Handling one costs
// microseconds; a turn of the loop costs about as much, so a few per turn
// keep up with a flood while the longest block stays far below a frame.
inline constexpr int kHandOverBatch = 16;
// Datagrams the listener thread reads from the socket before it lets a
// waiting send go first.
inline constexpr int kReadBatch = 64;

// Why a port could not be opened, in words the operator can act on:
// another program holds it (AddressInUseError); on Windows, "access denied"
// (SocketAccessError, WSAEACCES) means it lies in a range the system
// reserved for Hyper-V or WSL, which a command shows: a socket bound with
// SO_EXCLUSIVEADDRUSE, as ours is, meets another program's socket as
// WSAEADDRINUSE, never as WSAEACCES.
// `reason` is the system's own text, kept in brackets.
// `holders`: who holds the port, when it is taken (UdpPortHolders). On
// Windows the port lies in the dynamic range another program may have taken
// for a moment, and Hyper-V or WSL may reserve it: the text says so and
// gives the administrator's lasting fix, a dynamic range below it.
QString PortOpenErrorText(quint16 port, QAbstractSocket::SocketError error, const QString& reason,
                          Platform platform = kThisPlatform, const std::vector<PortHolder>& holders = {});

// The datagram of one request to 255.255.255.255:`module_port`: through the
// route when adapter.index is 0, else through that adapter with its IPv4
// address as the sender.
QNetworkDatagram RequestDatagram(std::span<const std::uint8_t> frame, const Adapter& adapter,
                                 quint16 module_port);

class UdpEndpoint : public QObject, public ModuleLink {
  Q_OBJECT
 public:
  // The datagram and the interface index it came in on (0: unknown).
  using DatagramHandler = std::function<void(std::span<const std::uint8_t>, int)>;

  explicit UdpEndpoint(QObject* parent = nullptr);
  // For tests: other ports than 60000 and 50000.
  UdpEndpoint(quint16 local_port, quint16 module_port, QObject* parent = nullptr);
  ~UdpEndpoint() override;

  // Called once per datagram, e.g. with ExchangeEngine::UdpServer1Read.
  void SetDatagramHandler(DatagramHandler handler) { handler_ = std::move(handler); }
  // The receive buffer asked for at the next Open (default kReceiveBufferBytes).
  void SetReceiveBufferRequest(int bytes) { receive_buffer_request_ = bytes; }
  // The bound of the queue of datagrams read but not yet handled (default
  // kMaxQueuedBytes). Set it before Open.
  void SetQueueLimit(qsizetype bytes) { queue_limit_ = bytes; }

  void Open() override;
  bool Broadcast(std::span<const std::uint8_t> frame, QString* error) override;
  bool BroadcastVia(std::span<const std::uint8_t> frame, const Adapter& adapter,
                    QString* error) override;

  bool IsOpen() const { return open_; }
  // The receive buffer the kernel granted (0 before Open).
  int ReceiveBufferSize() const { return granted_buffer_; }
  // Counters for diagnostics and the benchmark.
  quint64 DatagramsReceived() const { return received_.load(); }
  quint64 DatagramsHandled() const { return handled_; }
  quint64 DatagramsDropped() const { return dropped_.load(); }  // queue full

 signals:
  // After each datagram has been handled.
  void datagramHandled();

 private:
  struct Received {
    QByteArray bytes;
    int adapter_index = 0;
  };

  // Runs `work` on the listener thread and waits for it.
  void OnListener(const std::function<void()>& work);
  // Through the route when adapter.index is 0.
  bool Send(std::span<const std::uint8_t> frame, const Adapter& adapter, QString* error);
  void ReadPending();   // listener thread
  void HandQueued();    // UI thread

  quint16 local_port_;
  quint16 module_port_;
  int receive_buffer_request_ = kReceiveBufferBytes;
  qsizetype queue_limit_ = kMaxQueuedBytes;  // read on the listener thread after Open
  DatagramHandler handler_;

  QThread listener_;
  QObject* listener_context_ = nullptr;  // lives on listener_
  QUdpSocket* socket_ = nullptr;         // created, used and deleted on listener_
  bool open_ = false;
  int granted_buffer_ = 0;

  QMutex queue_mutex_;
  std::deque<Received> queue_;    // guarded by queue_mutex_
  qsizetype queued_bytes_ = 0;    // guarded by queue_mutex_
  bool hand_over_posted_ = false; // guarded by queue_mutex_

  bool handing_over_ = false;  // UI thread only
  std::atomic<quint64> received_{0};
  std::atomic<quint64> dropped_{0};
  quint64 handled_ = 0;
};

class QtRetryTimer : public QObject, public RetryTimer {
  Q_OBJECT
 public:
  static constexpr int kIntervalMs = 200;

  explicit QtRetryTimer(QObject* parent = nullptr);

  // Called on every tick, e.g. with ExchangeEngine::Timer1Timer.
  void SetTickHandler(std::function<void()> handler) { handler_ = std::move(handler); }

  void Start() override;
  void Stop() override;
  bool IsActive() const override;

 private:
  QTimer timer_;
  std::function<void()> handler_;
};

}  // namespace clockcfg
