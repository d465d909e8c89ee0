/*
 * Opens the two modal settings sheets on the main window and swaps one for the other. DoModal
 * pumps messages on this same thread, so both open functions can be entered again while a sheet is
 * up; Padmote, PadmoteOpen, Remocon and RemoconBusy tell the inner call what the outer one is
 * doing. A swap ends the running sheet, stores a command and returns so that the outer DoModal can
 * unwind, and onTimer posts the command once that sheet's state is cleared. Values are applied
 * through the hooks when a sheet ends with IDOK.
 */
#include "irremote/settings_sheets.h"

#include "irremote/action_context.h"
#include "irremote/padmote_actions.h"
#include "irremote/padmote_sheet.h"
#include "irremote/registry_read.h"
#include "irremote/startup.h"

#include <memory>

namespace irremote {
namespace {

constexpr UINT NoPadmoteText = 8040, PadmoteCaption = 8037;
constexpr UINT NoPcCategoryText = 8046, RemoconCaption = 8047;
constexpr const char *MachineKey = "software\\Corvane Corporation\\Tavisk\\irremote";

// A second remote settings sheet never starts while one runs, whichever
// main window asks.
bool RemoconBusy = false;

void showMessage(HWND Owner, UINT Text, UINT Caption, UINT Icon) {
  CString Body, Title;
  Body.LoadString(Text);
  Title.LoadString(Caption);
  ::MessageBoxA(Owner, Body, Title, MB_OK | Icon);
}

} // namespace

void SettingsSheets::activateKeyPage() {
  if (!Padmote)
    return;
  const int Page = Hooks.PadmotePageIndex ? Hooks.PadmotePageIndex() : 0;
  const PadmoteVideoSettings S = readPadmoteSettings();
  // A page is selected only if its video input is enabled in the settings just read: index 1 with
  // Enabled[1] false leaves the sheet where it is, as does an index other than 0 or 1.
  if ((Page == 0 && S.Enabled[0]) || (Page == 1 && S.Enabled[1]))
    Padmote->SetActivePage(Page);
}

void SettingsSheets::openPadmoteSheet() {
  forceForeground(Hooks.Window);
  if (!Hooks.ReceiverHasPadmote || !Hooks.ReceiverHasPadmote()) {
    showMessage(Hooks.Window, NoPadmoteText, PadmoteCaption, MB_ICONINFORMATION);
    return;
  }
  if (PadmoteOpen) {
    activateKeyPage();
    return;
  }
  if (Remocon) {
    // EndDialog only asks the modal loop to finish; that sheet's DoModal is still on the stack
    // below this call, so the opening is left to the timer. The result 0 is not IDOK, so the ended
    // sheet applies nothing.
    Remocon->EndDialog(0);
    postCommandLater(OpenPadmoteSheetCommand);
    return;
  }
  const bool Rear = Hooks.HasAnalogRear && Hooks.HasAnalogRear();
  const bool Front = Hooks.HasAnalogFront && Hooks.HasAnalogFront();
  const bool ShowLog = readRegistryDword(HKEY_LOCAL_MACHINE, MachineKey, "PadmoteShowLogPage").value_or(0) != 0;
  auto Sheet = std::make_unique<CPadmotePropertySheet>(CWnd::FromHandle(Hooks.Window), Rear, Front,
                                                        ShowLog ? Hooks.Log : nullptr);
  // The listener holds a raw page pointer, so it must be cleared after DoModal, before Sheet is
  // destroyed at the end of the function.
  if (Sheet->logPage() && Hooks.Log)
    Hooks.Log->Listener = [Page = Sheet->logPage()](const std::string &Line) { Page->append(Line); };
  Padmote = Sheet.get();
  PadmoteOpen = true;
  // Called before DoModal, so a page chosen here is the one the sheet starts on.
  activateKeyPage();
  const INT_PTR Result = Sheet->DoModal();
  PadmoteOpen = false;
  if (Hooks.Log)
    Hooks.Log->Listener = nullptr;
  Padmote = nullptr;
  if (Result == IDOK && Hooks.ApplyPadmoteCategories)
    Hooks.ApplyPadmoteCategories();
}

void SettingsSheets::padmoteSheetKey(uint16_t Category, int Key) {
  if (!Padmote)
    return;
  if (Hooks.HasAnalogRear && Hooks.HasAnalogRear())
    if (CPadmotePropertyPageVideo1 *Page = Padmote->videoPage(0))
      Page->powerKeyNotice(Key, Category);
  if (Hooks.HasAnalogFront && Hooks.HasAnalogFront())
    if (CPadmotePropertyPageVideo1 *Page = Padmote->videoPage(1))
      Page->powerKeyNotice(Key, Category);
}

void SettingsSheets::openRemoconSheet() {
  forceForeground(Hooks.Window);
  if (RemoconBusy)
    return;
  if (PadmoteOpen && Padmote) {
    Padmote->EndDialog(0);
    postCommandLater(OpenRemoconSheetCommand);
    return;
  }
  if (!Hooks.ReceiverHasPcCategory || !Hooks.ReceiverHasPcCategory() || !Hooks.FeedbackExists ||
      !Hooks.FeedbackExists()) {
    showMessage(Hooks.Window, NoPcCategoryText, RemoconCaption, MB_ICONEXCLAMATION);
    return;
  }
  RemoconBusy = true;
  ::SetFocus(Hooks.Window);
  ::SetForegroundWindow(Hooks.Window);
  auto Sheet = std::make_unique<CRemoconPropertySheet>(CWnd::FromHandle(Hooks.Window));
  if (Hooks.RemoconValues)
    Sheet->Values = Hooks.RemoconValues();
  Remocon = Sheet.get();
  const INT_PTR Result = Sheet->DoModal();
  // Remocon is cleared before the values are applied but RemoconBusy only afterwards, so a second
  // request for this sheet during the apply step is still refused.
  Remocon = nullptr;
  if (Result == IDOK && Hooks.ApplyRemoconValues)
    Hooks.ApplyRemoconValues(Sheet->Values);
  RemoconBusy = false;
}

void SettingsSheets::postCommandLater(WPARAM Command) {
  if (PendingCommand)
    ::KillTimer(Hooks.Window, DeferredCommandTimerId);
  PendingCommand = Command;
  ::SetTimer(Hooks.Window, DeferredCommandTimerId, DeferredCommandMs, nullptr);
}

bool SettingsSheets::onTimer(UINT_PTR Id) {
  if (Id != DeferredCommandTimerId)
    return false;
  // The command names the sheet to open, so the opposite one is waited for: 35212 waits on
  // PadmoteOpen, another command on Remocon. While that sheet is up the timer keeps running and
  // asks again 100 ms later.
  const bool StillOpen = PendingCommand == OpenRemoconSheetCommand ? PadmoteOpen : Remocon != nullptr;
  if (StillOpen)
    return true;
  ::KillTimer(Hooks.Window, DeferredCommandTimerId);
  if (PendingCommand)
    ::PostMessageA(Hooks.Window, WM_COMMAND, PendingCommand, 0);
  PendingCommand = 0;
  return true;
}

} // namespace irremote
