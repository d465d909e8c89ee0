/*
 * Moves check states and edit texts between a control model and a dialog, with the window class
 * deciding how each control is handled. Enabled flags travel only towards the dialog.
 */
#include "mvdecfilt/control_binding.h"

#include <cstring>

namespace mvdecfilt {
namespace {

enum class Kind { Other, Button, Edit };

// A class name cut to 15 characters cannot equal either short name, so it still ends as Other.
Kind kindOf(HWND Control) {
  char Class[16] = "";
  GetClassName(Control, Class, sizeof Class);
  if (std::strcmp(Class, "Button") == 0)
    return Kind::Button;
  if (std::strcmp(Class, "Edit") == 0)
    return Kind::Edit;
  return Kind::Other;
}

// Holds 255 characters and the terminator; longer text comes back cut.
std::string textOf(HWND Control) {
  char Text[256] = "";
  GetWindowText(Control, Text, sizeof Text);
  return Text;
}

}  // namespace

void readControls(ControlModel &Model, HWND Dialog) {
  if (!Dialog)
    return;
  // ids() returns its own vector, so the setters may write to the model's map during the loop.
  for (int Id : Model.ids()) {
    HWND Control = GetDlgItem(Dialog, Id);
    if (!Control)
      continue;
    switch (kindOf(Control)) {
    case Kind::Button:
      Model.setCheck(Id, CheckState(SendMessage(Control, BM_GETCHECK, 0, 0)));
      break;
    case Kind::Edit:
      Model.setText(Id, textOf(Control));
      break;
    case Kind::Other:
      break;
    }
  }
}

void showControls(const ControlModel &Model, HWND Dialog) {
  if (!Dialog)
    return;
  for (int Id : Model.ids()) {
    HWND Control = GetDlgItem(Dialog, Id);
    if (!Control)
      continue;
    // The BOOL is narrowed to bool first, since any nonzero value means enabled.
    if (bool(IsWindowEnabled(Control)) != Model.enabled(Id))
      EnableWindow(Control, Model.enabled(Id));
    switch (kindOf(Control)) {
    case Kind::Button:
      if (SendMessage(Control, BM_GETCHECK, 0, 0) != Model.check(Id))
        SendMessage(Control, BM_SETCHECK, WPARAM(Model.check(Id)), 0);
      break;
    case Kind::Edit:
      if (textOf(Control) != Model.text(Id))
        SetWindowText(Control, Model.text(Id).c_str());
      break;
    case Kind::Other:
      break;
    }
  }
}

}  // namespace mvdecfilt
