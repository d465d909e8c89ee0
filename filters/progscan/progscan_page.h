// CProgscanPropertyPage: the mode's three radio buttons (the module's dialog
// 101). The page keeps its own copy of the mode and hands every click to
// the filter at once.
#pragma once

#include <string>

#include "filters/progscan/progscan.h"
#include "platform/dshow/base/base.h"

namespace progscan {

// The page's dialog: its resource numbers and its controls.
inline constexpr int kPageDialogId = 101;
inline constexpr int kPageTitleId = 1;
inline constexpr int kButtonNone = 1000;
inline constexpr int kButtonAverage = 1001;
inline constexpr int kButtonAdaptive0 = 1002;

class CProgscanPropertyPage final : public CBasePropertyPage {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);

  HRESULT OnConnect(IUnknown *Object) override;
  HRESULT OnDisconnect() override;
  HRESULT OnApplyChanges() override;
  std::string Title() override { return "Control"; }

  // The dialog's messages: WM_INITDIALOG checks the mode's button,
  // WM_COMMAND from a button changes the mode. TRUE when handled.
  INT_PTR OnReceiveMessage(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam) override;

  // The button shown checked (0 before the dialog starts) and the page's mode.
  int checkedButton() const { return m_CheckedButton; }
  LONG mode() const { return m_Mode; }

private:
  explicit CProgscanPropertyPage(LPUNKNOWN Outer);

  IProgscanMode *m_pMode = nullptr;
  LONG m_Mode = 0;
  int m_CheckedButton = 0;
};

}  // namespace progscan
