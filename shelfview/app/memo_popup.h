// CMemoPopupWnd: the preview's memo shown in a small bordered popup, a
// read-only multi-line text field with a scroll bar. Once shown it checks
// the cursor every 100 ms and hides itself after more than five ticks in a
// row with the cursor outside (a cursor back inside starts the count
// again). The preview places and shows it.
#pragma once

#include "shelfview/app/preview_logic.h"
#include "shelfview/app/view_host.h"

#include "platform/mfc/mfc.h"

#include <string>

namespace shelfview {

class CMemoPopupWnd : public CWnd {
public:
  CMemoPopupWnd() = default;
  ~CMemoPopupWnd() override;

  // Hidden, 320 x 240, owned by Owner; the text in Font.
  BOOL CreatePopup(CWnd *Owner, HFONT Font);
  void ShowMemo(const std::string &Text);
  std::string text() const;
  CEdit &field() { return m_field; }
  int ticksOutside() const { return m_count.ticksOutside(); }

  static constexpr UINT_PTR TimerId = 10;

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  afx_msg int OnCreate(LPCREATESTRUCT Create);
  afx_msg void OnTimer(UINT_PTR Id);
  DECLARE_MESSAGE_MAP()

private:
  ViewServices Services;
  CEdit m_field;
  HFONT m_hFont = nullptr;
  MemoHideCount m_count;
};

} // namespace shelfview
