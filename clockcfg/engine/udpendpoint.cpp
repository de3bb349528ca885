#include "udpendpoint.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QVariant>

namespace clockcfg {

namespace {

// The administrator's lasting fix on Windows: the dynamic range (where
// Windows takes ports for programs, and Hyper-V and WSL reserve theirs)
// moved below the port. 49152 + 10000 ends at 59151.
constexpr char16_t kDynamicRangeFix[] =
    u"若经常发生，管理员可在以管理员身份打开的命令提示符中运行下面的命令，"
    u"把Windows的动态端口范围移到60000以下（重启电脑后生效）：\n"
    u"    netsh int ipv4 set dynamicport udp start=49152 num=10000";

}  // namespace

QString PortOpenErrorText(quint16 port, QAbstractSocket::SocketError error, const QString& reason,
                          Platform platform, const std::vector<PortHolder>& holders) {
  const bool windows = platform == Platform::kWindows;
  if (error == QAbstractSocket::AddressInUseError) {
    const QString who = holders.empty() ? QStringLiteral("其他程序")
                                        : QStringLiteral("其他程序（%1）").arg(PortHoldersText(holders));
    QString text = QStringLiteral("无法打开本机UDP端口%1：该端口已被%2占用，请关闭占用它的程序后重试（%3）")
                       .arg(port)
                       .arg(who, reason);
    if (windows)
      text += QStringLiteral("。该端口位于Windows的动态端口范围内，可能只是被某个程序临时使用，稍后重试也可能成功。") +
              QString::fromUtf16(kDynamicRangeFix);
    return text;
  }
  if (error == QAbstractSocket::SocketAccessError && windows)
    return QStringLiteral("无法打开本机UDP端口%1：访问被拒绝，该端口可能位于Windows为Hyper-V、WSL等保留的端口范围内。"
                          "在命令提示符中运行 netsh int ipv4 show excludedportrange protocol=udp "
                          "可查看保留的范围（%2）。")
               .arg(port)
               .arg(reason) +
           QString::fromUtf16(kDynamicRangeFix);
  return QStringLiteral("无法打开本机UDP端口%1：%2").arg(port).arg(reason);
}

QNetworkDatagram RequestDatagram(std::span<const std::uint8_t> frame, const Adapter& adapter,
                                 quint16 module_port) {
  QNetworkDatagram datagram(
      QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size())),
      QHostAddress(QHostAddress::Broadcast), module_port);
  if (adapter.index > 0) {
    datagram.setInterfaceIndex(static_cast<uint>(adapter.index));
    const QHostAddress source(adapter.address);
    if (source.protocol() == QAbstractSocket::IPv4Protocol) datagram.setSender(source);
  }
  return datagram;
}

UdpEndpoint::UdpEndpoint(QObject* parent) : UdpEndpoint(kLocalPort, kModulePort, parent) {}

UdpEndpoint::UdpEndpoint(quint16 local_port, quint16 module_port, QObject* parent)
    : QObject(parent), local_port_(local_port), module_port_(module_port) {
  listener_.setObjectName(QStringLiteral("clockcfg-udp"));
}

UdpEndpoint::~UdpEndpoint() {
  if (!listener_.isRunning()) return;
  // The socket and its notifiers belong to the listener thread: they go there.
  OnListener([this] {
    delete socket_;
    socket_ = nullptr;
  });
  listener_.quit();
  listener_.wait();
  delete listener_context_;
}

void UdpEndpoint::OnListener(const std::function<void()>& work) {
  if (!listener_.isRunning()) {
    listener_context_ = new QObject;
    listener_context_->moveToThread(&listener_);
    listener_.start();
  }
  QMetaObject::invokeMethod(listener_context_, work, Qt::BlockingQueuedConnection);
}

void UdpEndpoint::Open() {
  if (open_) return;
  QString reason;
  QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
  OnListener([&] {
    auto* socket = new QUdpSocket(listener_context_);
    if (!socket->bind(QHostAddress::AnyIPv4, local_port_, QAbstractSocket::DontShareAddress)) {
      reason = socket->errorString();
      error = socket->error();
      delete socket;
      return;
    }
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receive_buffer_request_);
    granted_buffer_ = socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    socket_ = socket;
    connect(socket, &QUdpSocket::readyRead, listener_context_, [this] { ReadPending(); });
  });
  if (!socket_) {
    // Who holds it, read only when it is taken.
    const std::vector<PortHolder> holders =
        error == QAbstractSocket::AddressInUseError ? UdpPortHolders(local_port_) : std::vector<PortHolder>{};
    throw EndpointError(PortOpenErrorText(local_port_, error, reason, kThisPlatform, holders).toStdString());
  }
  open_ = true;
}

bool UdpEndpoint::Broadcast(std::span<const std::uint8_t> frame, QString* error) {
  return Send(frame, Adapter{}, error);
}

bool UdpEndpoint::BroadcastVia(std::span<const std::uint8_t> frame, const Adapter& adapter,
                               QString* error) {
  return Send(frame, adapter, error);
}

bool UdpEndpoint::Send(std::span<const std::uint8_t> frame, const Adapter& adapter, QString* error) {
  if (!open_) {
    if (error) *error = QStringLiteral("UDP端口%1尚未打开").arg(local_port_);
    return false;
  }
  bool ok = false;
  OnListener([&] {
    const qint64 sent = socket_->writeDatagram(RequestDatagram(frame, adapter, module_port_));
    ok = sent == static_cast<qint64>(frame.size());
    if (!ok && error) *error = socket_->errorString();
  });
  return ok;
}

void UdpEndpoint::ReadPending() {
  // A bounded number per call: under a flood the socket is never empty, and
  // a send waiting for this thread (Broadcast) must get its turn. The socket
  // notifies again for what is left.
  for (int n = 0; n < kReadBatch && socket_->hasPendingDatagrams(); ++n) {
    // Whole, whatever its length: receiveDatagram sizes its buffer to it.
    QNetworkDatagram datagram = socket_->receiveDatagram();
    if (!datagram.isValid()) break;  // an error report (e.g. ICMP) rather than a datagram
    ++received_;
    const qsizetype cost = datagram.data().size() + kQueuedDatagramOverhead;
    QMutexLocker lock(&queue_mutex_);
    if (queued_bytes_ + cost > queue_limit_) {
      ++dropped_;
      continue;
    }
    queue_.push_back({datagram.data(), static_cast<int>(datagram.interfaceIndex())});
    queued_bytes_ += cost;
    if (!hand_over_posted_) {
      hand_over_posted_ = true;
      QMetaObject::invokeMethod(this, &UdpEndpoint::HandQueued, Qt::QueuedConnection);
    }
  }
}

void UdpEndpoint::HandQueued() {
  // A handler that runs a nested event loop (a modal box) must not get a
  // second datagram before it returns: the outer call here goes on instead
  // (it posts the next turn itself).
  if (handing_over_) return;
  handing_over_ = true;
  for (int n = 0;; ++n) {
    Received datagram;
    {
      QMutexLocker lock(&queue_mutex_);
      if (queue_.empty()) {
        hand_over_posted_ = false;
        break;
      }
      if (n == kHandOverBatch) {
        // The rest waits for the next turn; timers, paint and input first.
        QMetaObject::invokeMethod(this, &UdpEndpoint::HandQueued, Qt::QueuedConnection);
        break;
      }
      datagram = std::move(queue_.front());
      queue_.pop_front();
      queued_bytes_ -= datagram.bytes.size() + kQueuedDatagramOverhead;
    }
    if (handler_) {
      handler_(std::span<const std::uint8_t>(
                   reinterpret_cast<const std::uint8_t*>(datagram.bytes.constData()),
                   static_cast<std::size_t>(datagram.bytes.size())),
               datagram.adapter_index);
    }
    ++handled_;
    emit datagramHandled();
  }
  handing_over_ = false;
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
