// What the property pages of capsules, list capsules and cabinets share: the
// keep-until list and its day table, and the word to the main window that a
// capsule changed.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace shelfview {

// The days each entry of the keep-until list stands for; 0 keeps the
// capsule without a date.
inline constexpr int KeepDayTable[10] = {0, 1, 2, 3, 4, 5, 6, 7, 14, 21};
inline constexpr int KeepDayEntries = 10;

// Fills List with the ten day entries (after emptying it).
void fillKeepUntilList(CComboBox &List);
// Tells the main window, when there is one, that capsules changed.
void sendUpdateView();
// The text of a window (an edit's contents).
std::string windowTextOf(const CWnd &Window);
// The hours and minutes of Seconds with text 205.
std::string hoursMinutesText(uint64_t Seconds);

} // namespace shelfview
