// "ENCMUX Property Page": shows the encode parameter set and the six buffer
// counts and applies changes through IEncmux. The page keeps the dialog's
// controls as a model (id, items with item data, selection, text): its logic
// works on the model, which is shown on the module's dialog 101 while the
// page is active and read back from it when applying.
#pragma once

#include "filters/encmux/encmux.h"

#include "platform/dshow/base/base.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace encmux {

struct PageControl {
  std::vector<std::pair<std::string, LONG>> Items; // text, item data
  int Selection = -1;
  std::string Text;
};

class CEncmuxPropertyPage : public CBasePropertyPage {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  CEncmuxPropertyPage(LPUNKNOWN Outer, HRESULT *Result);
  ~CEncmuxPropertyPage() override;

  HRESULT OnConnect(IUnknown *Object) override;
  HRESULT OnDisconnect() override;
  HRESULT OnApplyChanges() override;
  std::string Title() override { return "Encode parameters"; }

  // The dialog's messages (WM_INITDIALOG, WM_DESTROY, WM_COMMAND, the
  // parameters-changed message); TRUE when taken. Window is the dialog.
  INT_PTR OnReceiveMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) override;

  PageControl &control(int Id) { return Controls[Id]; }
  // Selects the item of a list whose data is Data (none: no selection).
  void selectByData(int Id, LONG Data);

private:
  void fillLists();
  void showValues();
  // The model onto the dialog's controls, and what the user set back.
  // Nothing without a dialog.
  void showIn(HWND Dialog);
  void readFrom(HWND Dialog);

  IEncmux *Encmux = nullptr;
  std::map<int, PageControl> Controls;
  bool Showing = false; // showIn is writing the controls
};

} // namespace encmux
