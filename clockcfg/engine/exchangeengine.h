// The exchange engine: one operation at a time against the clock modules.
//
// StartExchange sends the request standing in slot 0 of the device table at
// once; Timer1Timer (every 200 ms while an operation is pending) sends it
// again and ends the operation after the eleventh tick; UdpServer1Read judges
// each received datagram against the pending operation. A new operation
// replaces a pending one without a word.
//
// At the edges:
// - A datagram longer than 368 bytes is handled as its first 368 bytes.
// - A datagram is a module's answer only when its bytes 0..12 read
//   "CH9126_MODULE": the reply code alone lets any sender on the segment add
//   rows. The version after it is not looked at.
// - A reply from a 256th distinct module is dropped with a trace line.
// - A search reply under a listed module's key changes nothing in its slot.
//   A module answers every broadcast with the same settings, so a reply
//   whose shown settings differ from the listed one's (SameShownSettings:
//   name, addresses, time source; never the opaque bytes, which a module
//   may fill as it likes) is a second board with that MAC: the table keeps it beside the slot (DeviceTable::NoteOtherReply), the key
//   goes into LastReport(), a trace line says so and that one row is redrawn
//   (for its mark), the first time only. The same reply again, or through a
//   second adapter, changes nothing at all.
// - Every send goes out once through each usable adapter (AdapterSource);
//   with none (only loopback), or without an adapter source, through the
//   route for 255.255.255.255. The adapters are looked up when an operation
//   starts and traced then.
// - A send that fails on one adapter while another works is a trace line
//   only. When no adapter could send, the tick still counts, so the
//   operation ends with its time-out texts; that failure goes to
//   EngineView::ReportError once per operation (and to the trace every time).
// - Each listed module remembers the adapter its reply came in on.
// - LastReport() counts what the latest operation did (adapters, sends,
//   replies, other datagrams) so the window can explain an empty search.
// - A set-parameters or restore confirmation is matched against the slot that
//   was selected when the operation started (AddressedSlot), not against
//   whatever row is selected when it arrives, so selecting another row
//   meanwhile cannot turn a success into a time-out. It is stored over that
//   slot and its row redrawn; the editors are redrawn only while that slot is
//   still the selected one. Its trace line names that slot.
// - Whoever runs several operations in a row (a plan applied module after
//   module, a search from the terminal) learns of each end through
//   SetOperationEndedHandler: called last in the tick or reply handler that
//   ended the operation, so it may start the next one at once. An operation
//   replaced by a new start is not reported.
//
// The engine has no socket, timer or widget of its own. It reaches them
// through the three seams below, so tests drive it by calling the tick and the
// reply handler directly and see every datagram it sends.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "adapters.h"
#include "configframe.h"
#include "devicetable.h"

namespace clockcfg {

enum class OperationMode : std::int32_t {
  Idle = 0,
  Searching = 1,
  Configuring = 2,  // set parameters
  Restoring = 3,    // restore factory settings
};

// Raised when the UDP endpoint cannot be opened (for instance port 60000 is
// held by another program). The message is meant for the operator.
class EndpointError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The module-side network: one socket on local port 60000.
class ModuleLink {
 public:
  virtual ~ModuleLink() = default;
  // Binds on first use; does nothing once open. Throws EndpointError.
  virtual void Open() = 0;
  // Broadcasts one frame to 255.255.255.255:50000 through the route. On
  // failure returns false and puts the reason in *error.
  virtual bool Broadcast(std::span<const std::uint8_t> frame, QString* error) = 0;
  // The same through `adapter` (its interface index) and from its own IPv4
  // address, whatever the routes say. A link that cannot choose an adapter
  // sends through the route.
  virtual bool BroadcastVia(std::span<const std::uint8_t> frame, const Adapter& adapter,
                            QString* error) {
    (void)adapter;
    return Broadcast(frame, error);
  }
};

// The 200 ms retransmission timer.
class RetryTimer {
 public:
  virtual ~RetryTimer() = default;
  virtual void Start() = 0;  // an active timer keeps its rhythm
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
};

// What the engine asks of the window.
//
// RefreshDeviceGrid only redraws the list (DeviceCount + 1 rows, rows 1..n
// from their slots): the engine itself writes the three trace lines per
// listed module (DeviceTable::TraceLines) through Trace just before it calls
// RefreshDeviceGrid, so the window must not write them again.
//
// ReportError is called at most once per operation, from inside
// StartExchange or Timer1Timer. A view must not run a modal loop inside it:
// the timer that called Timer1Timer would not tick again until the box
// closed. The window opens its box from the event loop instead.
class EngineView {
 public:
  virtual ~EngineView() = default;
  virtual void RefreshDeviceGrid() = 0;
  virtual void ShowDeviceRow(int row) = 0;
  virtual void ShowDeviceFields(int slot) = 0;
  virtual void SetStatusText(const QString& text) = 0;  // Label9
  virtual void Trace(const QString& line) = 0;          // hidden diagnostics
  virtual void ReportError(const QString& message) = 0; // the standard error box
  // False lets the engine skip building trace lines nobody will see (the
  // per-module lines of a redraw grow with the square of the module count).
  // The window returns lcClockcfgTrace().isDebugEnabled() (tracecategory.h).
  virtual bool TraceEnabled() const { return true; }
};

// What the latest operation did, for explaining its outcome.
struct ExchangeReport {
  OperationMode mode = OperationMode::Idle;
  std::vector<Adapter> adapters;  // sent through; empty: through the route
  int sends = 0;                  // per-adapter sends that went out
  int failed_sends = 0;           // per-adapter sends that did not
  int replies = 0;                // accepted: listed or confirming
  int other_datagrams = 0;        // anything else while it was pending
  // Search: listed keys under which a second module answered (other bytes),
  // in the order found.
  std::vector<MacAddress> shared_keys;
};

class ExchangeEngine {
 public:
  // Without `adapters`, every send goes through the route.
  ExchangeEngine(DeviceTable& table, ModuleLink& link, RetryTimer& timer,
                 EngineView& view, const AdapterSource* adapters = nullptr);

  // Opens the endpoint; throws EndpointError. Commands call it before they
  // build their request.
  void OpenEndpoint();

  // Starts `mode` with slot 0 as the request and `status` on the status line.
  // For Configuring and Restoring, the addressed module is the selected slot
  // at this moment; its confirmation is matched against that slot even if the
  // operator selects another row meanwhile.
  void StartExchange(OperationMode mode, const QString& status);
  // The same for Configuring or Restoring with `addressed_slot` as the
  // addressed module, whatever row is selected.
  void StartExchange(OperationMode mode, const QString& status, int addressed_slot);

  // `confirmed`: the addressed module confirmed (set parameters, restore),
  // or at least one module is listed (search).
  using OperationEndedHandler =
      std::function<void(OperationMode mode, int addressed_slot, bool confirmed)>;
  void SetOperationEndedHandler(OperationEndedHandler handler) { ended_ = std::move(handler); }

  void Timer1Timer();                                      // the 200 ms tick
  // One datagram, with the index of the adapter it came in on (0: unknown).
  void UdpServer1Read(std::span<const std::uint8_t> datagram, int adapter_index = 0);

  OperationMode Mode() const { return mode_; }
  // The slot whose module a pending set-parameters or restore addresses
  // (the selection at StartExchange); 0 for a search or when idle.
  int AddressedSlot() const { return addressed_slot_; }
  int RetryTicks() const { return retry_ticks_; }
  const ConfigFrame& OutgoingData() const { return outgoing_; }
  const ExchangeReport& LastReport() const { return report_; }

 private:
  DeviceTable& table_;
  ModuleLink& link_;
  RetryTimer& timer_;
  EngineView& view_;
  const AdapterSource* adapters_;
  ExchangeReport report_;
  int arrival_adapter_ = 0;  // of the datagram being handled
  OperationMode mode_ = OperationMode::Idle;
  int retry_ticks_ = 0;
  int addressed_slot_ = 0;
  bool send_failure_reported_ = false;
  OperationEndedHandler ended_;
  ConfigFrame outgoing_{};
  ConfigFrame receive_frame_{};

  void SendOutgoing();
  void ReportSendFailure(const QString& reason);
  QString ArrivalAdapterText() const;
  void EndOperation();
  void ReportEnd(OperationMode mode, int slot, bool confirmed);
  // The datagram just received is a module's answer to `request`: its reply
  // code and the family part of the identity (anything else is counted as
  // another datagram, never listed or stored).
  bool IsAnswer(Command request) const;
  void HandleSearchReply(std::span<const std::uint8_t> datagram);
  // The search reply just received came under the key of listed `slot` with
  // other bytes.
  void NoteSharedKey(int slot);
  void HandleConfirmation(std::span<const std::uint8_t> datagram, Command request);
  void TraceDeviceRows();
};

}  // namespace clockcfg
