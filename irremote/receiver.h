// The USB infrared receiver as the main window holds it: finding it among the
// HID interfaces, the thread that reads its key reports and posts them to the
// window as "Button Pressed" / "Button Released", the output reports written
// to it, and the published flag "IHaveIrReceiver".
#pragma once

#include "irremote/irremote_log.h"
#include "irremote/reports.h"
#include "platform/hid/hid.h"
#include "platform/kernel/kernel.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace irremote {

namespace hid = tavisk::hid;

// The maker's USB vendor id when the machine key has no "MakerUsbVendorId".
inline constexpr uint16_t DefaultMakerUsbVendorId = 0xFFF0;

struct ReceiverFlags {
  bool HasPadmote = false;
  bool HasPcCategory = false;
  bool IsPreferred = false;
  bool IsFerrowPadmote = false;
};

// What the receiver logic reads of the machine and the profile; the main
// window fills it from the registry (readReceiverSettings).
struct ReceiverSettings {
  uint16_t MakerVendorId = DefaultMakerUsbVendorId;
  bool Panelkit = false;        // the Panelkit test
  bool DisableOption1 = false;  // "DisableOption1" of the machine key
  bool HasAnalogInput = true;   // the computer has an analog video input
  bool KeepDevice = false;      // profile "KeepDevice"
  uint16_t CommanderType = 0;
};

ReceiverSettings readReceiverSettings();

// Writes "IHaveIrReceiver" to the per-user profile and the machine key.
void writeIHaveIrReceiver(bool Present);

class Receiver {
public:
  // Window receives the key messages; ListLine takes the hidden dialog's
  // list-box lines.
  Receiver(HWND Window, IrremoteLog &Log, std::function<void(const std::string &)> ListLine);
  ~Receiver();
  Receiver(const Receiver &) = delete;
  Receiver &operator=(const Receiver &) = delete;

  ReceiverSettings Settings;

  void findHid(int HidType);
  void startReadThread();
  // Ends the thread, its pending read cancelled, and marks the receiver for
  // a new search.
  void endReadThread();
  // The hard stop of suspend: ends the thread and closes the receiver.
  void closeReceiver();

  void sendPadmoteCategory(int Input, uint16_t Category);
  void sendPcCategory(int Id);
  void enableHidDataTransfer(int Allow);

  bool isOpen() const { return Device != nullptr; }
  bool threadRunning() const { return Thread.joinable() && !ThreadEnded; }
  bool hasThread() const { return Thread.joinable(); }
  bool deviceFail() const { return DeviceFail; }
  const ReceiverFlags &flags() const { return Flags; }
  const hid::DeviceInfo *identity() const { return Device ? &Device->info() : nullptr; }
  bool dataTransferAllowed() const { return DataTransferAllowed; }

  UINT pressedMessage() const { return Pressed; }
  UINT releasedMessage() const { return Released; }

private:
  bool accept(hid::Device &Candidate, int HidType, bool Panelkit, ReceiverFlags &Out);
  bool sendReceiverQuery(hid::Device &Candidate, bool Panelkit);
  void write(const ReceiverReport &Report);
  void readLoop(hid::Device *Dev, uint16_t Length, int HidType);
  void joinThread();

  HWND Window;
  IrremoteLog &Log;
  std::function<void(const std::string &)> ListLine;
  UINT Pressed;
  UINT Released;
  int HidType = 0;

  std::unique_ptr<hid::Device> Device;
  ReceiverFlags Flags;
  std::thread Thread;
  std::atomic<bool> Stop{false};
  std::atomic<bool> ThreadEnded{false};
  std::atomic<bool> DeviceFail{true};
  bool DataTransferAllowed = true;
};

} // namespace irremote
