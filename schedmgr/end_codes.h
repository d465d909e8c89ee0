// What each recording end code shows and writes into the tape's memo.
#pragma once

#include "platform/kernel/types.h"

namespace schedmgr {

struct EndCodeReport {
  DWORD Code;
  UINT Message;      // 0: none shown
  UINT Memo;         // 0: none written here
  bool ReportsError; // the notice's value goes to the log as a database error first
};

// The entry of Code, or null for codes that report nothing (0, start failures).
const EndCodeReport *endCodeReport(DWORD Code);

} // namespace schedmgr
