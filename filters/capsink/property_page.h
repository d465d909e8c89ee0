// "Capsule Writer Property Page": one static text, "Nothing". Headless until
// the user-interface layer can show its dialog: the page keeps its one
// control as a model and takes the dialog's messages through one entry.
#pragma once

#include "filters/capsink/capsink.h"

#include "platform/dshow/base/base.h"

#include <string>

namespace capsink {

class CCapsinkPropertyPage : public CBasePropertyPage {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);
  CCapsinkPropertyPage(LPUNKNOWN Outer, HRESULT *Result);
  ~CCapsinkPropertyPage() override;

  HRESULT OnConnect(IUnknown *Object) override;
  HRESULT OnDisconnect() override;
  // Applying has nothing to store: it only clears the dirty mark.
  HRESULT OnApplyChanges() override { return S_OK; }
  std::string Title() override { return "Capsule writer"; }

  // The dialog's messages: a button click or an edit change marks the page
  // dirty. TRUE when the message was taken.
  BOOL OnReceiveMessage(UINT Message, WPARAM WParam, LPARAM LParam);

  // The dialog's one control.
  static constexpr int TextControlId = 1000;
  const std::string &staticText() const { return Text; }
  ICapsink *connected() const { return Capsink; }

private:
  ICapsink *Capsink = nullptr;
  std::string Text = "Nothing";
};

} // namespace capsink
