/*
 * Small helpers that fill a combo box from consecutive string resources, notify the main window
 * and read or format text.
 */
#include "shelfview/app/property_common.h"

#include "shelfview/lib/explorer_messages.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

namespace shelfview {

void fillKeepUntilList(CComboBox &List) {
  List.ResetContent();
  for (int I = 0; I < KeepDayEntries; ++I)
    List.AddString(resText(UINT(ids::KeepUntilEntries + I)).c_str());
}

void sendUpdateView() {
  CWnd *Main = AfxGetMainWnd();
  if (Main && Main->GetSafeHwnd())
    ::SendMessage(Main->GetSafeHwnd(), explorerMessages()[10], 0, 0); // WmUpdateView
}

std::string windowTextOf(const CWnd &Window) {
  const int Length = ::GetWindowTextLength(Window.GetSafeHwnd());
  if (Length <= 0)
    return {};
  // The extra byte holds the terminator that GetWindowText writes.
  std::string Text(size_t(Length) + 1, '\0');
  Text.resize(size_t(::GetWindowText(Window.GetSafeHwnd(), Text.data(), Length + 1)));
  return Text;
}

std::string hoursMinutesText(uint64_t Seconds) {
  // Leftover seconds are dropped: 3725 gives 1 and 2.
  return resFormat(ids::DiskTimeLeft, {static_cast<unsigned long long>(Seconds / 3600),
                                       static_cast<unsigned long long>(Seconds % 3600 / 60)});
}

} // namespace shelfview
