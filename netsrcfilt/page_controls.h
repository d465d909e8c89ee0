// The controls of the filter's property page as plain state keyed by control
// id: text, check and enabled state. The page's logic works on this model,
// so it runs (and is tested) without a dialog; while the page's dialog is
// shown, the model reads what the user set from the real controls and shows
// its enabling and the chosen file on them.
#pragma once

#include "platform/user/user.h"

#include <map>
#include <string>

namespace netsrc {

enum PageControlId : int {
  IdFileButton = 1015,
  IdServerSlip = 1020,
  IdCapsuleSlip = 1021,
  IdLocalRadio = 1022,
  IdServerRadio = 1023,
  IdCapsuleRadio = 1024,
  IdLocalGroup = 1025,
  IdServerName = 1026,
  IdServerTape = 1027,
  IdCapsuleTape = 1028,
};

constexpr int PageDialogId = 103;
constexpr int PageTitleId = 102;

class PageControls {
public:
  struct Control {
    std::string Text;
    bool Checked = false;
    bool Enabled = true;
  };
  PageControls();
  Control &operator[](int Id) { return Controls[Id]; }
  bool checked(int Id) const;
  // The control's text, cut to at most Limit bytes without splitting a
  // UTF-8 sequence.
  std::string text(int Id, size_t Limit) const;
  // Checks one radio button of the three and clears the other two, as a
  // click does.
  void choose(int Radio);

  // The check states and texts of the dialog's controls, into the model.
  void readFrom(HWND Dialog);
  // The model's enabling and the file button's text, onto the dialog.
  void showIn(HWND Dialog) const;

private:
  std::map<int, Control> Controls;
};

} // namespace netsrc
