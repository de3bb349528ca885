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
// - A reply from a 256th distinct module is dropped with a trace line.
// - A failed send still counts its tick, so the operation ends with its
//   time-out texts; the failure goes to EngineView::ReportError once per
//   operation (and to the trace every time).
// - A set-parameters or restore confirmation is matched against the slot that
//   was selected when the operation started (AddressedSlot), not against
//   whatever row is selected when it arrives, so selecting another row
//   meanwhile cannot turn a success into a time-out. It is stored over that
//   slot and its row redrawn; the editors are redrawn only while that slot is
//   still the selected one. Its trace line names that slot.
//
// The engine has no socket, timer or widget of its own. It reaches them
// through the three seams below, so tests drive it by calling the tick and the
// reply handler directly and see every datagram it sends.
#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <stdexcept>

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
  // Broadcasts one frame to 255.255.255.255:50000. On failure returns false
  // and puts the reason in *error.
  virtual bool Broadcast(std::span<const std::uint8_t> frame, QString* error) = 0;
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
// StartExchange or Timer1Timer; the engine's state is consistent at that
// point, so a modal error box (which keeps ticks and replies running) is safe.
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

class ExchangeEngine {
 public:
  ExchangeEngine(DeviceTable& table, ModuleLink& link, RetryTimer& timer,
                 EngineView& view);

  // Opens the endpoint; throws EndpointError. Commands call it before they
  // build their request.
  void OpenEndpoint();

  // Starts `mode` with slot 0 as the request and `status` on the status line.
  // For Configuring and Restoring, the addressed module is the selected slot
  // at this moment; its confirmation is matched against that slot even if the
  // operator selects another row meanwhile.
  void StartExchange(OperationMode mode, const QString& status);

  void Timer1Timer();                                      // the 200 ms tick
  void UdpServer1Read(std::span<const std::uint8_t> datagram);  // one datagram

  OperationMode Mode() const { return mode_; }
  // The slot whose module a pending set-parameters or restore addresses
  // (the selection at StartExchange); 0 for a search or when idle.
  int AddressedSlot() const { return addressed_slot_; }
  int RetryTicks() const { return retry_ticks_; }
  const ConfigFrame& OutgoingData() const { return outgoing_; }

 private:
  DeviceTable& table_;
  ModuleLink& link_;
  RetryTimer& timer_;
  EngineView& view_;
  OperationMode mode_ = OperationMode::Idle;
  int retry_ticks_ = 0;
  int addressed_slot_ = 0;
  bool send_failure_reported_ = false;
  ConfigFrame outgoing_{};
  ConfigFrame receive_frame_{};

  void SendOutgoing();
  void EndOperation();
  void HandleSearchReply(std::span<const std::uint8_t> datagram);
  void HandleConfirmation(std::span<const std::uint8_t> datagram, Command request);
  void TraceDeviceRows();
};

}  // namespace clockcfg
