// The scriptable side of MessageBox: what tests and a display backend use.
#pragma once

#include "platform/kernel/types.h"

#include <functional>
#include <string>
#include <vector>

namespace tavisk::kernel {

struct ShownMessageBox {
  HWND Owner;
  std::string Text;
  std::string Caption;
  UINT Type;
  int Answer;
};

// The next message box (of any thread) answers Answer without showing.
TAVISK_PLATFORM_API void queueMessageBoxAnswer(int Answer);
// Every message box shown since the last call, oldest first.
TAVISK_PLATFORM_API std::vector<ShownMessageBox> takeShownMessageBoxes();
// Drops queued answers and the record.
TAVISK_PLATFORM_API void resetMessageBoxes();

// Shows a message box for real (a display); returns its answer. Used when no
// answer is queued; an empty backend restores the headless default.
using MessageBoxBackend = std::function<int(HWND, const char *, const char *, UINT)>;
TAVISK_PLATFORM_API void setMessageBoxBackend(MessageBoxBackend Backend);

// The button a headless message box of this type takes: its default button.
TAVISK_PLATFORM_API int defaultMessageBoxAnswer(UINT Type);

} // namespace tavisk::kernel
