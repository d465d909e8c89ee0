/*
 * Shows the About box and traces a line when a small square near its corner is double-clicked.
 */
#include "shelfview/app/about_dialog.h"

#include "shelfview/app/explorer_app.h"
#include "shelfview/res/resource_ids.h"

namespace shelfview {

BEGIN_MESSAGE_MAP(CAboutDialog, CDialog)
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CAboutDialog::CAboutDialog() : CDialog(ids::AboutDialog) {}

void CAboutDialog::OnLButtonDblClk(UINT Flags, CPoint Point) {
  // The square from (20, 20), right and bottom edges outside.
  if (Point.x >= 20 && Point.x < 40 && Point.y >= 20 && Point.y < 40)
    if (auto *App = dynamic_cast<CExplorerApp *>(AfxGetApp()))
      App->TraceLine("button in");
  // The base class gets the double-click whether or not it hit the square.
  CDialog::OnLButtonDblClk(Flags, Point);
}

} // namespace shelfview
