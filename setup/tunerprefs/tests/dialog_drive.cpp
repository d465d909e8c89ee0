/*
 * Turns the steps of a dialog test into the window messages that a user's actions would cause, and
 * reads the controls back as plain strings and numbers. The messages are sent, not posted, so the
 * dialog has handled them by the time a helper returns and a test can check the result on its next
 * line. Where setting a control does not notify its dialog, the helper sends the notification as
 * well. Key presses, help calls and pictures go through the testing libraries instead.
 */
#include "setup/tunerprefs/tests/dialog_drive.h"

#include "setup/tunerprefs/resource_ids.h"

#include "platform/comctl/comctl.h"
#include "platform/shell/testing.h"
#include "platform/user/render.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/input.h"

namespace tunerprefs::test {

// The message goes straight to the dialog, even when the control is disabled. A test that cares
// must check IsWindowEnabled() itself.
void command(HWND Dialog, int Id, WORD Code) {
  SendMessage(Dialog, WM_COMMAND, MAKEWPARAM(Id, Code), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, Id)));
}

// CB_SETCURSEL does not raise CBN_SELCHANGE, so without the second step the dialog would not learn
// of the new choice.
void choose(HWND Dialog, int Combo, int Index) {
  SendDlgItemMessage(Dialog, Combo, CB_SETCURSEL, WPARAM(Index), 0);
  command(Dialog, Combo, CBN_SELCHANGE);
}

std::string text(HWND Dialog, int Id) {
  char Buffer[256] = {};
  GetDlgItemText(Dialog, Id, Buffer, sizeof Buffer);
  return Buffer;
}

int rowCount(HWND Dialog) { return int(SendDlgItemMessage(Dialog, IdcChannelList, LVM_GETITEMCOUNT, 0, 0)); }

std::string rowText(HWND Dialog, int Row, int Column) {
  char Buffer[256] = {};
  LVITEM Item{};
  Item.iSubItem = Column;
  Item.pszText = Buffer;
  Item.cchTextMax = sizeof Buffer;
  SendDlgItemMessage(Dialog, IdcChannelList, LVM_GETITEMTEXT, WPARAM(Row), reinterpret_cast<LPARAM>(&Item));
  return Buffer;
}

void selectRow(HWND Dialog, int Row) {
  LVITEM Item{};
  Item.state = Item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendDlgItemMessage(Dialog, IdcChannelList, LVM_SETITEMSTATE, WPARAM(Row), reinterpret_cast<LPARAM>(&Item));
}

int sliderMax(HWND Dialog, int Id) { return int(SendDlgItemMessage(Dialog, Id, TBM_GETRANGEMAX, 0, 0)); }

int sliderPos(HWND Dialog, int Id) { return int(SendDlgItemMessage(Dialog, Id, TBM_GETPOS, 0, 0)); }

void dragSlider(HWND Dialog, int Id, int Pos) {
  // TBM_SETPOS moves the thumb without telling the dialog, hence the WM_HSCROLL after it. That
  // message carries the position in its high word, so Pos must fit 16 bits.
  SendDlgItemMessage(Dialog, Id, TBM_SETPOS, TRUE, Pos);
  SendMessage(Dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, Pos), reinterpret_cast<LPARAM>(GetDlgItem(Dialog, Id)));
}

bool pressAltKey(WORD Key) { return tavisk::testing::ui::pressKey(Key, tavisk::testing::ui::Alt); }

void askHelp(HWND Dialog) {
  HELPINFO Info{};
  Info.cbSize = sizeof Info;
  Info.iContextType = HELPINFO_WINDOW;
  Info.hItemHandle = GetFocus();
  SendMessage(Dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&Info));
}

std::vector<std::string> helpCalls() {
  std::vector<std::string> Calls;
  for (const auto &Call : tavisk::shell::testing::takeHelpCalls())
    Calls.push_back(std::to_string(Call.Command) + " " + Call.File + " " + std::to_string(Call.Context));
  return Calls;
}

bool matchesGolden(HWND Dialog, const std::string &Name) {
  std::optional<tavisk::ui::Image> Shot = tavisk::ui::renderWindow(Dialog);
  // A window that could not be rendered gives a bare false; a picture that differs also reports
  // its details as a failure.
  if (!Shot)
    return false;
  const auto Result = tavisk::testing::ui::matchesGolden(*Shot, std::string(TUNERPREFS_GOLDEN_DIR) + "/" + Name,
                                                         {8, 40});
  if (!Result)
    ADD_FAILURE() << Result.message();
  return bool(Result);
}

} // namespace tunerprefs::test
