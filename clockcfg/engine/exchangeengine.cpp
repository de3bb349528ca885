#include "exchangeengine.h"

#include <algorithm>

namespace clockcfg {
namespace {

// An operation ends when its tick count, after being raised, exceeds this.
constexpr int kTimeoutTicks = 10;

}  // namespace

ExchangeEngine::ExchangeEngine(DeviceTable& table, ModuleLink& link, RetryTimer& timer,
                               EngineView& view)
    : table_(table), link_(link), timer_(timer), view_(view) {}

void ExchangeEngine::OpenEndpoint() { link_.Open(); }

void ExchangeEngine::StartExchange(OperationMode mode, const QString& status) {
  outgoing_ = table_.Outgoing();
  mode_ = mode;
  retry_ticks_ = 0;
  addressed_slot_ = (mode == OperationMode::Configuring || mode == OperationMode::Restoring)
                        ? table_.SelectedDevice()
                        : 0;
  send_failure_reported_ = false;
  view_.SetStatusText(status);
  timer_.Start();
  SendOutgoing();
}

void ExchangeEngine::Timer1Timer() {
  SendOutgoing();
  ++retry_ticks_;
  if (retry_ticks_ <= kTimeoutTicks) return;
  switch (mode_) {
    case OperationMode::Searching:
      EndOperation();
      if (table_.DeviceCount() == 0) {
        view_.Trace(QStringLiteral("超时搜索设备失败"));
        view_.SetStatusText(QStringLiteral("超时，搜索设备失败"));
      } else {
        view_.SetStatusText(QStringLiteral("检索完成，共检测设备%1个。").arg(table_.DeviceCount()));
        table_.SetSelectedDevice(1);
        view_.ShowDeviceFields(1);
      }
      break;
    case OperationMode::Configuring:
      EndOperation();
      view_.Trace(QStringLiteral("超时修改设备设置失败"));
      view_.SetStatusText(QStringLiteral("修改设备配置失败，请检查设备及网络。"));
      break;
    case OperationMode::Restoring:
      EndOperation();
      view_.Trace(QStringLiteral("超时恢复设备出厂设置失败"));
      view_.SetStatusText(QStringLiteral("恢复出厂设置失败，请检查设备及网络。"));
      break;
    case OperationMode::Idle:
      break;
  }
}

void ExchangeEngine::UdpServer1Read(std::span<const std::uint8_t> datagram) {
  if (mode_ == OperationMode::Idle) return;
  // The receive frame starts all zero for every datagram, so a short one reads
  // zero past its end (byte 140 of a datagram under 141 bytes is 0: never a
  // reply). Only the first 368 bytes of a longer one are looked at or stored.
  receive_frame_.fill(0);
  const auto taken = datagram.first(std::min(datagram.size(), kFrameSize));
  CopyDatagram(receive_frame_, taken);
  switch (mode_) {
    case OperationMode::Searching:
      HandleSearchReply(taken);
      break;
    case OperationMode::Configuring:
      HandleConfirmation(taken, Command::kSetParameters);
      break;
    case OperationMode::Restoring:
      HandleConfirmation(taken, Command::kRestore);
      break;
    case OperationMode::Idle:
      break;
  }
}

void ExchangeEngine::HandleSearchReply(std::span<const std::uint8_t> datagram) {
  if (CommandByte(receive_frame_) == ReplyCode(Command::kSearch)) {
    const MacAddress key = TargetMac(receive_frame_);
    if (table_.FindDevice(key)) return;  // a module already listed: nothing at all
    if (!table_.AddDevice(datagram)) {
      view_.Trace(QStringLiteral("设备表已满（%1台），丢弃设备%2的应答")
                      .arg(DeviceTable::kMaxDevices)
                      .arg(MacText(key)));
      return;
    }
  }
  // Any other code while searching adds nothing but still redraws the list.
  TraceDeviceRows();
  view_.RefreshDeviceGrid();
  view_.Trace(QStringLiteral("搜索设备成功%1").arg(table_.DeviceCount()));
}

void ExchangeEngine::HandleConfirmation(std::span<const std::uint8_t> datagram,
                                        Command request) {
  if (CommandByte(receive_frame_) != ReplyCode(request)) return;
  const bool restoring = request == Command::kRestore;
  view_.Trace((restoring ? QStringLiteral("接受到的是子钟反馈的数值（恢复出厂设置）")
                         : QStringLiteral("接受到的是子钟反馈的数值（修改参数反馈信息）")) +
              QString::number(addressed_slot_));
  // Slot 0 is the request itself, never a module: with no addressed module
  // nothing can confirm.
  if (addressed_slot_ < 1) return;
  if (TargetMac(receive_frame_) != TargetMac(table_.Slot(addressed_slot_))) return;

  const int slot = addressed_slot_;
  EndOperation();
  view_.Trace(restoring ? QStringLiteral("先停了循环下发") : QStringLiteral("先听了循环下发"));
  table_.StoreReply(slot, datagram);
  view_.ShowDeviceRow(slot);
  if (table_.SelectedDevice() == slot) view_.ShowDeviceFields(slot);
  const QString done = restoring ? QStringLiteral("初始化成功！") : QStringLiteral("修改配置成功！");
  view_.Trace(done);
  view_.SetStatusText(done);
}

void ExchangeEngine::SendOutgoing() {
  QString error;
  if (link_.Broadcast(outgoing_, &error)) return;
  if (error.isEmpty()) error = QStringLiteral("未知错误");
  view_.Trace(QStringLiteral("广播发送失败：") + error);
  if (send_failure_reported_) return;
  // Marked before reporting: a modal error box runs ticks meanwhile, and they
  // must not open a second one.
  send_failure_reported_ = true;
  view_.ReportError(QStringLiteral("无法向模块发送广播（UDP端口50000）：") + error);
}

void ExchangeEngine::EndOperation() {
  timer_.Stop();
  mode_ = OperationMode::Idle;
  addressed_slot_ = 0;
}

void ExchangeEngine::TraceDeviceRows() {
  if (!view_.TraceEnabled()) return;
  for (int i = 1; i <= table_.DeviceCount(); ++i) {
    for (const QString& line : table_.TraceLines(i)) view_.Trace(line);
  }
}

}  // namespace clockcfg
