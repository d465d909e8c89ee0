// The dialog manager's record of each dialog of this process.
#pragma once

#include "platform/user/user.h"

#include <memory>
#include <string>

namespace tavisk::user {

struct DialogData {
  DLGPROC Proc = nullptr;
  bool Modal = false;
  bool Ended = false;
  INT_PTR Result = 0;
  WORD DefaultId = 0; // 0: none named; Enter then means IDOK
  HWND SavedFocus = nullptr;
  int BaseX = 6, BaseY = 13; // pixels per 4 horizontal and 8 vertical dialog units
  WORD TemplateId = 0;
  std::string Title;
  // The dialog's own keys (a property sheet's Ctrl+Tab): sees each message
  // IsDialogMessage is given for the dialog first; TRUE when it took it.
  BOOL (*Filter)(HWND Dialog, MSG *Msg) = nullptr;
};

// Sets the key filter of Dialog (a dialog of this process).
TAVISK_PLATFORM_API void setDialogKeyFilter(HWND Dialog, BOOL (*Filter)(HWND Dialog, MSG *Msg));

std::shared_ptr<DialogData> dialogData(HWND Dialog);

// Window was just disabled or hidden: if it held this thread's focus (or a
// window in it did) and it lies in a dialog, the focus moves on to the
// dialog's next control that takes it, so the keyboard keeps working.
void moveFocusFromUnusable(HWND Window);

// Whether a test queued a driver for a dialog of this caption.
bool dialogDriverQueued(const std::string &Title);

// Base units of the dialog font of a point size, frozen here rather than
// measured, so every layout is the same on every machine.
void dialogBaseUnits(int PointSize, int &X, int &Y);

} // namespace tavisk::user
