// The real module link (`UdpServer1`) and the real 200 ms timer
// (`Timer1`), for the exchange engine's seams.
//
// UdpEndpoint: one IPv4 UDP socket bound to 0.0.0.0:60000 without address
// sharing, so a port held by another program is reported (EndpointError)
// rather than silently shared. It is bound by the first Open() and stays open.
// Requests go to 255.255.255.255:50000. When datagrams arrive, every pending
// one is read and handed whole (any length up to 65507 bytes) to the
// datagram handler, one at a time, on the thread that owns the endpoint (the
// UI thread). The receive buffer is enlarged so that 255 modules answering at
// once do not overflow it.
//
// QtRetryTimer: a repeating 200 ms QTimer; Start() on a running timer keeps
// its rhythm.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

#include <cstdint>
#include <functional>
#include <span>

#include "exchangeengine.h"

namespace clockcfg {

inline constexpr quint16 kLocalPort = 60000;   // the configurator's endpoint
inline constexpr quint16 kModulePort = 50000;  // where modules listen
// Asked of the kernel for the receive queue; Linux caps it at
// net.core.rmem_max (and doubles it for bookkeeping).
inline constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;
// What 255 modules answering a broadcast three times at once take in the
// kernel's queue while the UI thread is busy (765 datagrams at some 2.3 KiB of
// bookkeeping each); below it, a warning goes to the trace category.
inline constexpr int kBurstBufferBytes = 2 * 1024 * 1024;

class UdpEndpoint : public QObject, public ModuleLink {
  Q_OBJECT
 public:
  using DatagramHandler = std::function<void(std::span<const std::uint8_t>)>;

  explicit UdpEndpoint(QObject* parent = nullptr);
  // For tests: other ports than 60000 and 50000.
  UdpEndpoint(quint16 local_port, quint16 module_port, QObject* parent = nullptr);
  ~UdpEndpoint() override;

  // Called once per datagram, e.g. with ExchangeEngine::UdpServer1Read.
  void SetDatagramHandler(DatagramHandler handler) { handler_ = std::move(handler); }

  // The receive buffer asked for at the next Open (default kReceiveBufferBytes).
  void SetReceiveBufferRequest(int bytes) { receive_buffer_request_ = bytes; }

  void Open() override;
  bool Broadcast(std::span<const std::uint8_t> frame, QString* error) override;

  bool IsOpen() const;
  // The receive buffer the kernel granted (0 before Open).
  int ReceiveBufferSize();
  // Counters for diagnostics and the benchmark.
  quint64 DatagramsReceived() const { return received_; }
  quint64 DatagramsHandled() const { return handled_; }

 signals:
  // After each datagram has been handled.
  void datagramHandled();

 private:
  void ReadPending();

  QUdpSocket socket_;
  quint16 local_port_;
  quint16 module_port_;
  DatagramHandler handler_;
  QByteArray buffer_;
  int receive_buffer_request_ = kReceiveBufferBytes;
  bool reading_ = false;
  quint64 received_ = 0;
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
