// The driver's two settings sheets as its main window opens them: the
// remote-mouse sheet (command 35211) and the remote settings sheet (35212).
// Each runs modally on the main window's thread, so remote keys keep being
// handled meanwhile. The two are never open together: asking for one while
// the other runs ends the other and opens this one once it has gone.
#pragma once

#include "irremote/irremote_log.h"
#include "irremote/remocon_sheet.h"
#include "platform/kernel/kernel.h"

#include <cstdint>
#include <functional>

namespace irremote {

class CPadmotePropertySheet;

// The main window's timer that waits for a sheet to go before its deferred
// command is posted, every 100 ms.
inline constexpr UINT_PTR DeferredCommandTimerId = 10080;
inline constexpr UINT DeferredCommandMs = 100;

// What the sheets need of the main window.
struct SettingsSheetHooks {
  HWND Window = nullptr;
  IrremoteLog *Log = nullptr;
  std::function<bool()> ReceiverHasPadmote;    // a receiver is open and has the remote-mouse function
  std::function<bool()> ReceiverHasPcCategory; // a receiver is open and takes a PC category
  std::function<bool()> FeedbackExists;
  std::function<bool()> HasAnalogRear, HasAnalogFront;
  std::function<int()> PadmotePageIndex; // the page of the input whose key came last
  std::function<void()> ApplyPadmoteCategories;
  // The sheet's values as the remote settings sheet starts, and what its OK
  // applies (in the order the main window must follow).
  std::function<RemoconSheetValues()> RemoconValues;
  std::function<void(const RemoconSheetValues &)> ApplyRemoconValues;
};

class SettingsSheets {
public:
  explicit SettingsSheets(SettingsSheetHooks Hooks) : Hooks(std::move(Hooks)) {}
  SettingsSheets(const SettingsSheets &) = delete;
  SettingsSheets &operator=(const SettingsSheets &) = delete;

  void openPadmoteSheet();
  void openRemoconSheet();
  bool padmoteSheetOpen() const { return PadmoteOpen; }
  bool remoconSheetOpen() const { return Remocon != nullptr; }
  // A key of a recorder category while the remote-mouse sheet is open.
  void padmoteSheetKey(uint16_t Category, int Key);
  // Posts WM_COMMAND Command to the main window once the other sheet has
  // gone; a command already waiting is dropped.
  void postCommandLater(WPARAM Command);
  // The main window's timer; true when it was the deferred command's.
  bool onTimer(UINT_PTR Id);

private:
  void activateKeyPage();

  SettingsSheetHooks Hooks;
  CPadmotePropertySheet *Padmote = nullptr;
  bool PadmoteOpen = false;
  CRemoconPropertySheet *Remocon = nullptr;
  WPARAM PendingCommand = 0;
};

} // namespace irremote
