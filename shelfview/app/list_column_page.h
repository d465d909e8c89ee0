// CSelListColumn: the preference page that chooses which of the thirteen
// optional columns the icon view's report mode and the details list show.
// The page only keeps the choices; the main view reads them from m_abShown
// when the page sends it WmListColumnApply, and sets them before the sheet
// is shown. The name and recording-date columns are always shown.
#pragma once

#include "platform/mfc/mfc.h"

namespace shelfview {

struct ListColumnChoice {
  int CheckBox;
  int Column; // the column's command identifier in the views
};

inline constexpr int ListColumnChoices = 13;
// Flag I belongs to check box ListColumnTable[I].CheckBox.
inline constexpr ListColumnChoice ListColumnTable[ListColumnChoices] = {
    {1117, 32860}, // recording folder
    {1026, 32801}, // size
    {1025, 32800}, // length
    {1024, 32824}, // recording quality
    {1032, 32805}, // protection
    {1006, 32804}, // memo
    {1027, 32797}, // keep-until date
    {1023, 32798}, // cabinet
    {1022, 32799}, // kind
    {1029, 32802}, // Markvis code
    {1031, 32803}, // channel
    {1028, 32831}, // last played
    {1066, 32830}, // repeat of the timer recording
};

class CSelListColumn : public CPropertyPage {
public:
  CSelListColumn();
  ~CSelListColumn() override;

  // Tells the view (when there is one, and only once the page was shown).
  BOOL OnApply() override;

  bool m_abShown[ListColumnChoices] = {};
  // The main view's window, which takes WmListColumnApply.
  CWnd *m_pView = nullptr;

protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

} // namespace shelfview
