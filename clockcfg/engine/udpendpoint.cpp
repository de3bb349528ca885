#include "udpendpoint.h"

#include <QHostAddress>
#include <QVariant>

#include "tracecategory.h"

namespace clockcfg {
namespace {

// The largest UDP payload over IPv4; a datagram is never cut on reading.
constexpr qsizetype kMaxDatagram = 65535;

}  // namespace

UdpEndpoint::UdpEndpoint(QObject* parent) : UdpEndpoint(kLocalPort, kModulePort, parent) {}

UdpEndpoint::UdpEndpoint(quint16 local_port, quint16 module_port, QObject* parent)
    : QObject(parent), local_port_(local_port), module_port_(module_port) {
  connect(&socket_, &QUdpSocket::readyRead, this, &UdpEndpoint::ReadPending);
}

UdpEndpoint::~UdpEndpoint() = default;

bool UdpEndpoint::IsOpen() const { return socket_.state() == QAbstractSocket::BoundState; }

int UdpEndpoint::ReceiveBufferSize() {
  if (!IsOpen()) return 0;
  return socket_.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
}

void UdpEndpoint::Open() {
  if (IsOpen()) return;
  if (!socket_.bind(QHostAddress::AnyIPv4, local_port_, QAbstractSocket::DontShareAddress)) {
    const QString reason = socket_.errorString();
    socket_.abort();
    const QString message =
        socket_.error() == QAbstractSocket::AddressInUseError
            ? QStringLiteral("无法打开本机UDP端口%1：该端口已被其他程序占用，请关闭占用它的程序后重试（%2）")
                  .arg(local_port_)
                  .arg(reason)
            : QStringLiteral("无法打开本机UDP端口%1：%2").arg(local_port_).arg(reason);
    throw EndpointError(message.toStdString());
  }
  socket_.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receive_buffer_request_);
  const int granted = ReceiveBufferSize();
  if (granted < kBurstBufferBytes)
    qCWarning(lcClockcfgTrace,
              "UDP receive buffer is %d bytes; a burst of answers from 255 modules needs about %d "
              "and some may be dropped (the system caps it at net.core.rmem_max)",
              granted, kBurstBufferBytes);
  buffer_.resize(kMaxDatagram);
}

bool UdpEndpoint::Broadcast(std::span<const std::uint8_t> frame, QString* error) {
  if (!IsOpen()) {
    if (error) *error = QStringLiteral("UDP端口%1尚未打开").arg(local_port_);
    return false;
  }
  const qint64 sent = socket_.writeDatagram(reinterpret_cast<const char*>(frame.data()),
                                            static_cast<qint64>(frame.size()),
                                            QHostAddress::Broadcast, module_port_);
  if (sent == static_cast<qint64>(frame.size())) return true;
  if (error) *error = socket_.errorString();
  return false;
}

void UdpEndpoint::ReadPending() {
  // readyRead is not re-emitted while we are in here, but a handler that runs
  // a nested event loop (a modal box) could still bring us back: the outer
  // loop goes on reading, so the inner call has nothing to do.
  if (reading_) return;
  reading_ = true;
  while (socket_.hasPendingDatagrams()) {
    const qint64 n = socket_.readDatagram(buffer_.data(), buffer_.size());
    if (n < 0) break;  // an error report (e.g. ICMP) rather than a datagram
    ++received_;
    if (handler_) {
      handler_(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer_.constData()),
                                             static_cast<std::size_t>(n)));
    }
    ++handled_;
    emit datagramHandled();
  }
  reading_ = false;
}

QtRetryTimer::QtRetryTimer(QObject* parent) : QObject(parent) {
  timer_.setInterval(kIntervalMs);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (handler_) handler_();
  });
}

void QtRetryTimer::Start() {
  if (!timer_.isActive()) timer_.start();
}

void QtRetryTimer::Stop() { timer_.stop(); }

bool QtRetryTimer::IsActive() const { return timer_.isActive(); }

}  // namespace clockcfg
