// What tests of dialogs need: drivers that act inside a modal dialog's loop,
// and the record of the modal dialogs shown.
//
// TAVISK_UI chooses what a modal dialog does without a driver: "none" (the
// default) lets a program's main dialog (one without an owner) run, and
// ends an owned dialog with IDCANCEL once WM_INITDIALOG has run, with a line
// on standard error; "driven" lets every dialog wait for its messages as on
// a desktop.
#pragma once

#include "platform/user/user.h"

#include <functional>
#include <string>
#include <vector>

namespace tavisk::user::testing {

using DialogDriver = std::function<void(HWND Dialog)>;

// Queues a driver for the next modal dialog of this process made from
// template TemplateId (or with caption Title). It runs inside the dialog's
// loop once the dialog is idle; a dialog it leaves open ends with IDABORT.
TAVISK_PLATFORM_API void queueDialogDriver(WORD TemplateId, DialogDriver Driver);
TAVISK_PLATFORM_API void queueDialogDriver(const std::string &Title, DialogDriver Driver);

struct ShownDialog {
  WORD TemplateId = 0; // 0: made from memory
  std::string Title;
  INT_PTR Result = 0;
  bool LeftOpen = false; // its driver returned with the dialog still open
};

// The modal dialogs shown since the last call, oldest first.
TAVISK_PLATFORM_API std::vector<ShownDialog> takeShownDialogs();

// What the next menu this process shows chooses, as a user would: an item
// by command id, or by the labels on the way separated by '>' ("File>Open";
// mnemonic marks, accelerator texts and a trailing "..." left out, case
// ignored). A choice
// that cannot be made (no such item, or one disabled on the way once the
// init messages were heard) chooses nothing.
TAVISK_PLATFORM_API void queueMenuChoice(UINT Id);
TAVISK_PLATFORM_API void queueMenuChoice(const std::string &Path);
// Or: shows the next menu in real popup windows (in any TAVISK_UI mode) and
// runs Driver once they are painted and the thread is idle, with the
// deepest popup's window; the driver acts as a user (clicks, keys). A menu
// its driver leaves open chooses nothing.
TAVISK_PLATFORM_API void queueMenuDriver(std::function<void(HWND MenuWindow)> Driver);

// Chooses an item of Window's menu bar (a system command: of its system
// menu) through the menus: WM_INITMENU, WM_INITMENUPOPUP and WM_MENUSELECT
// on the way, then the command, dispatched before this returns. False, with
// nothing sent, for a missing or disabled item. Call it on Window's thread.
TAVISK_PLATFORM_API bool chooseMenu(HWND Window, UINT Id);
TAVISK_PLATFORM_API bool chooseMenu(HWND Window, const std::string &Path);

} // namespace tavisk::user::testing
