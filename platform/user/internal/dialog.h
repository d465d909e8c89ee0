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
};

std::shared_ptr<DialogData> dialogData(HWND Dialog);

// Whether a test queued a driver for a dialog of this caption.
bool dialogDriverQueued(const std::string &Title);

// Base units of the dialog font of a point size, frozen here rather than
// measured, so every layout is the same on every machine.
void dialogBaseUnits(int PointSize, int &X, int &Y);

} // namespace tavisk::user
