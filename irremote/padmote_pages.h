// The remote-mouse video pages' rules without their windows: the recorder
// categories of the category list, the values a page shows (with the page's
// own defaults), the checks of its apply and what it writes, and the
// power-key notice a page shows.
#pragma once

#include <string>

namespace irremote {

// The category of a list index (an index outside the list gives 7) and the
// list index of a category (a category outside the list shows as 1).
int padmoteCategoryOfIndex(int Index);
int padmoteIndexOfCategory(int Category);
// The power-key notice string of a category, 0 for one outside the list.
unsigned padmoteCategoryNotice(int Category);

struct PadmotePageValues {
  bool Enabled = false;
  int Category = 11;
  std::string Caption;
};

// A video page's values (page 0 video input 1, page 1 video input 2); a
// missing value or key keeps the page default, the caption's being given.
PadmotePageValues readPadmotePage(int Page, const std::string &DefaultCaption);

inline constexpr unsigned PadmoteEmptyCaptionWarning = 8041;
inline constexpr unsigned PadmoteSameCategoryWarning = 8035;

// The apply of a video page: the warning string that refuses it, or 0 when
// the page's values were written. CurrentCategories are the sheet's
// categories of both inputs as the pages edit them (0 when disabled).
unsigned applyPadmotePage(int Page, const PadmotePageValues &Values, const int (&CurrentCategories)[2]);

// The notice a page shows for a power key (21, 46, 47) of a category: the
// category's notice, or 8028 when it is the page's own category; 0 when
// the key shows nothing.
unsigned padmotePowerKeyNotice(int Key, int KeyCategory, int PageCategory);

} // namespace irremote
