// "Capsule Writer Property Page": one static text, "Nothing" (the module's
// dialog 101).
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
  INT_PTR OnReceiveMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) override;

  // The dialog's one control.
  static constexpr int TextControlId = 1000;
  const std::string &staticText() const { return Text; }
  ICapsink *connected() const { return Capsink; }

private:
  ICapsink *Capsink = nullptr;
  std::string Text = "Nothing";
};

} // namespace capsink
