/*
 * Runs one broadcast exchange at a time. StartExchange takes a copy of slot 0, starts the retry
 * timer and sends at once. Each timer tick resends, and once past the limit ends the operation
 * with a status chosen by mode. Each datagram is routed by mode into the search or the
 * confirmation handler. mode_ is the shared state: while Idle, datagrams are dropped. EndOperation
 * stops the timer and returns to Idle before results go out through ReportEnd to the optional
 * ended_ callback. Counts for the whole exchange are gathered in report_.
 */
#include "exchangeengine.h"

#include <algorithm>

namespace clockcfg {
namespace {

// An operation ends when its tick count, after being raised, exceeds this.
constexpr int kTimeoutTicks = 10;

}  // namespace

ExchangeEngine::ExchangeEngine(DeviceTable& table, ModuleLink& link, RetryTimer& timer,
                               EngineView& view, const AdapterSource* adapters)
    : table_(table), link_(link), timer_(timer), view_(view), adapters_(adapters) {}

void ExchangeEngine::OpenEndpoint() { link_.Open(); }

// Addresses the module the operator has selected.
void ExchangeEngine::StartExchange(OperationMode mode, const QString& status) {
  StartExchange(mode, status, table_.SelectedDevice());
}

void ExchangeEngine::StartExchange(OperationMode mode, const QString& status,
                                   int addressed_slot) {
  // The request is copied, so resends repeat this exact frame even if slot 0 is edited later.
  outgoing_ = table_.Outgoing();
  mode_ = mode;
  retry_ticks_ = 0;
  // Only configuring and restoring address a module. A search always has slot 0, which no reply
  // can match.
  addressed_slot_ = (mode == OperationMode::Configuring || mode == OperationMode::Restoring)
                        ? addressed_slot
                        : 0;
  send_failure_reported_ = false;
  report_ = ExchangeReport{};
  report_.mode = mode;
  // With no adapter source, report_.adapters stays empty and SendOutgoing falls back to the single
  // route broadcast.
  if (adapters_ != nullptr) {
    report_.adapters = adapters_->UsableAdapters();
    if (report_.adapters.empty()) view_.Trace(QStringLiteral("无可用网卡，经默认路由广播"));
    for (const Adapter& a : report_.adapters) view_.Trace(QStringLiteral("经网卡广播：") + AdapterText(a));
  }
  view_.SetStatusText(status);
  timer_.Start();
  SendOutgoing();
}

void ExchangeEngine::Timer1Timer() {
  SendOutgoing();
  ++retry_ticks_;
  // One send at start plus one per tick: ticks 1 to 10 return here, and tick 11 ends the
  // operation, so the request goes out 12 times in all.
  if (retry_ticks_ <= kTimeoutTicks) return;
  // Mode and slot are captured because EndOperation clears both.
  const OperationMode ended = mode_;
  const int slot = addressed_slot_;
  switch (mode_) {
    case OperationMode::Searching:
      EndOperation();
      // A search always runs to the timeout. Any module found counts as success, and row 1 is
      // selected.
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
    // No end is reported for a tick while idle.
    case OperationMode::Idle:
      return;
  }
  // A search is reported as confirmed only when at least one module was listed.
  ReportEnd(ended, slot, ended == OperationMode::Searching && table_.DeviceCount() > 0);
}

void ExchangeEngine::UdpServer1Read(std::span<const std::uint8_t> datagram, int adapter_index) {
  // Datagrams arriving outside an operation are ignored entirely, including the adapter they came
  // on.
  if (mode_ == OperationMode::Idle) return;
  arrival_adapter_ = adapter_index;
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

bool ExchangeEngine::IsAnswer(Command request) const {
  // A datagram is an answer only if it carries the reply code for this request and a module
  // identity.
  return CommandByte(receive_frame_) == ReplyCode(request) && HasModuleIdentity(receive_frame_);
}

void ExchangeEngine::HandleSearchReply(std::span<const std::uint8_t> datagram) {
  if (IsAnswer(Command::kSearch)) {
    ++report_.replies;
    const MacAddress key = TargetMac(receive_frame_);
    // Modules are told apart by their key MAC, so a repeat answer from the same key never adds a
    // row.
    if (const int listed = table_.FindSlot(key); listed != 0) {
      // A module already listed: its row stays as it is. Another board
      // under its key shows in the settings; bytes the configurator neither
      // shows nor sends may change from one reply to the next.
      if (!SameShownSettings(receive_frame_, table_.Slot(listed))) NoteSharedKey(listed);
      return;
    }
    // When the table is full, the reply is only traced; the list is not redrawn.
    if (!table_.AddDevice(datagram)) {
      view_.Trace(QStringLiteral("设备表已满（%1个模块），丢弃设备%2的应答")
                      .arg(DeviceTable::kMaxDevices)
                      .arg(MacText(key)));
      return;
    }
    // AddDevice used the slot numbered by the new count, so this names the module just added.
    table_.SetAdapterOf(table_.DeviceCount(), ArrivalAdapterText());
  } else {
    ++report_.other_datagrams;
  }
  // Any other code while searching adds nothing but still redraws the list.
  TraceDeviceRows();
  view_.RefreshDeviceGrid();
  view_.Trace(QStringLiteral("搜索设备成功%1").arg(table_.DeviceCount()));
}

void ExchangeEngine::NoteSharedKey(int slot) {
  // Only the first differing reply for a slot is traced, reported and redrawn. Later ones are
  // silent.
  if (!table_.NoteOtherReply(slot, receive_frame_)) return;
  const MacAddress key = TargetMac(receive_frame_);
  report_.shared_keys.push_back(key);
  view_.Trace(QStringLiteral("MAC地址%1重复：另一个模块以不同内容应答（%2，%3），列表第%4行保持先到的应答")
                  .arg(MacText(key), ModuleNameText(receive_frame_),
                       DottedQuadText(receive_frame_, offset::kModuleIp), QString::number(slot)));
  view_.ShowDeviceRow(slot);
}

void ExchangeEngine::HandleConfirmation(std::span<const std::uint8_t> datagram,
                                        Command request) {
  if (!IsAnswer(request)) {
    ++report_.other_datagrams;
    return;
  }
  const bool restoring = request == Command::kRestore;
  view_.Trace((restoring ? QStringLiteral("接受到的是子钟反馈的数值（恢复出厂设置）")
                         : QStringLiteral("接受到的是子钟反馈的数值（修改参数反馈信息）")) +
              QString::number(addressed_slot_));
  // Slot 0 is the request itself, never a module: with no addressed module
  // nothing can confirm.
  if (addressed_slot_ < 1 ||
      TargetMac(receive_frame_) != TargetMac(table_.Slot(addressed_slot_))) {
    ++report_.other_datagrams;
    return;
  }

  ++report_.replies;
  const int slot = addressed_slot_;
  // The operation is ended before storing, so resends stop and further datagrams are ignored.
  EndOperation();
  view_.Trace(restoring ? QStringLiteral("先停了循环下发") : QStringLiteral("先听了循环下发"));
  // The stored bytes are the truncated datagram, not the zero-padded receive frame.
  table_.StoreReply(slot, datagram);
  table_.SetAdapterOf(slot, ArrivalAdapterText());
  view_.ShowDeviceRow(slot);
  // The editors are refreshed only when the confirmed module is still the selected one.
  if (table_.SelectedDevice() == slot) view_.ShowDeviceFields(slot);
  const QString done = restoring ? QStringLiteral("初始化成功！") : QStringLiteral("修改配置成功！");
  view_.Trace(done);
  view_.SetStatusText(done);
  ReportEnd(restoring ? OperationMode::Restoring : OperationMode::Configuring, slot, true);
}

void ExchangeEngine::ReportEnd(OperationMode mode, int slot, bool confirmed) {
  if (ended_) ended_(mode, slot, confirmed);
}

void ExchangeEngine::SendOutgoing() {
  // An empty error text from the link is replaced with a generic reason.
  const auto reason = [](QString error) {
    return error.isEmpty() ? QStringLiteral("未知错误") : error;
  };
  // With no adapter list, there is one broadcast by route.
  if (report_.adapters.empty()) {
    QString error;
    if (link_.Broadcast(outgoing_, &error)) {
      ++report_.sends;
      return;
    }
    ++report_.failed_sends;
    view_.Trace(QStringLiteral("广播发送失败：") + reason(error));
    // The route is all there is when no adapter is usable; its own words
    // (often English, "Network unreachable") do not tell the operator what
    // to do.
    ReportSendFailure(adapters_ != nullptr
                          ? QStringLiteral("没有可用的网络连接：请检查网线是否接好、网卡是否启用并设置了IP地址")
                          : reason(error));
    return;
  }
  QStringList failures;
  for (const Adapter& adapter : report_.adapters) {
    QString error;
    if (link_.BroadcastVia(outgoing_, adapter, &error)) {
      ++report_.sends;
      continue;
    }
    ++report_.failed_sends;
    failures << QStringLiteral("%1：%2").arg(AdapterText(adapter), reason(error));
    view_.Trace(QStringLiteral("广播发送失败（%1）：%2").arg(AdapterText(adapter), reason(error)));
  }
  // Partial failure is only traced. The operator hears about it only when every adapter failed.
  if (failures.size() < static_cast<qsizetype>(report_.adapters.size())) return;
  ReportSendFailure(QStringLiteral("所有网卡均发送失败（") + failures.join(QStringLiteral("；")) +
                    QStringLiteral("）"));
}

void ExchangeEngine::ReportSendFailure(const QString& reason) {
  // Reported at most once per exchange; StartExchange clears the flag.
  if (send_failure_reported_) return;
  send_failure_reported_ = true;
  view_.ReportError(QStringLiteral("无法向模块发送广播（UDP端口50000）：") + reason);
}

QString ExchangeEngine::ArrivalAdapterText() const {
  // Describe already returns empty for index 0, which means the adapter is unknown.
  return adapters_ != nullptr ? adapters_->Describe(arrival_adapter_) : QString();
}

void ExchangeEngine::EndOperation() {
  timer_.Stop();
  mode_ = OperationMode::Idle;
  addressed_slot_ = 0;
}

void ExchangeEngine::TraceDeviceRows() {
  // Building the trace lines for every row is skipped when tracing is off.
  if (!view_.TraceEnabled()) return;
  for (int i = 1; i <= table_.DeviceCount(); ++i) {
    for (const QString& line : table_.TraceLines(i)) view_.Trace(line);
  }
}

}  // namespace clockcfg
