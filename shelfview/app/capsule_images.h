// Which picture of the views' image lists a capsule or a cabinet shows.
// The large capsule pictures (the icon view's large-icon mode) follow the
// capsule's state word; a capsule that was played has its never-played mark
// cleared first, so the played picture wins. The small pictures follow the
// library layer's own rule (CTapeApi::GetSmallCapsuleImage). A cabinet's
// picture says its kind, and a selected cabinet shows the open variant.
#pragma once

#include <cstdint>

namespace shelfview {

// 0 to 29, into the large capsule images (icons 191 to 220).
int LargeCapsuleImage(uint32_t StateWord);

// Cabinet pictures (icons 221 to 229).
enum : int {
  CabinetImageDefault = 0,
  CabinetImageLocal = 1,
  CabinetImageRemovable = 4, // a removable library or a demo cabinet
  CabinetImageNetwork = 6,
};
// The picture of a cabinet when it becomes selected or unselected; a
// picture without a selected variant stays.
int SelectedCabinetImage(int Image);
int UnselectedCabinetImage(int Image);

} // namespace shelfview
