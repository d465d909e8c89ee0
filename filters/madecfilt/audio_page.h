// AudioSelectorPage: which channel the decoder delivers (the module's dialog
// 101). A click changes the page; Apply hands the choice to the filter.
#pragma once

#include <string>

#include "filters/madecfilt/madecfilt.h"
#include "platform/dshow/base/base.h"

namespace madecfilt {

inline constexpr int kPageDialogId = 101;
inline constexpr int kPageTitleId = 1003;
inline constexpr int kButtonStereo = 1006;
inline constexpr int kButtonLeft = 1007;
inline constexpr int kButtonRight = 1008;

class AudioSelectorPage final : public CBasePropertyPage {
public:
  static CUnknown *CreateInstance(LPUNKNOWN Outer, HRESULT *Result);

  HRESULT OnConnect(IUnknown *Object) override;
  HRESULT OnDisconnect() override;
  HRESULT OnApplyChanges() override;
  std::string Title() override { return "Preferences"; }

  // WM_INITDIALOG checks the mode's button; WM_COMMAND from a button picks
  // its mode. TRUE when handled.
  INT_PTR OnReceiveMessage(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam) override;

  // The checked button (0: none) and the page's mode.
  int checkedButton() const { return m_CheckedButton; }
  int mode() const { return m_Mode; }

private:
  explicit AudioSelectorPage(LPUNKNOWN Outer);

  IMadecChannel *m_pChannel = nullptr;
  int m_Mode = 0;
  int m_CheckedButton = 0;
};

}  // namespace madecfilt
