// The information pane of the capsule pages: black, label rows of 13
// pixels in grey with their values in orange below them: the name, the
// creation date, the recording time, the channel, the recording mode, the
// previous playback time and stop position, and the memo.
#pragma once

#include "roamview/sheet/server_capsule_link.h"

#include "platform/gdi/gdi.h"
#include "platform/mfc/mfc.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace roamview::sheet {

class CCapsuleInfoView : public CWnd {
public:
  using CaptionOf = std::function<std::optional<std::string>(int32_t Quality)>;

  BOOL CreateView(CWnd *Parent, const RECT &Place, HFONT Font);
  // True when the profile value CapsuleInfo holds a resume entry for the
  // capsule at Path.
  bool ShowCapsuleInfo(const CapsuleDetails &Info, const std::string &Path, const std::string &CapsuleInfo,
                       const CaptionOf &Caption);
  void ClearCapsuleInfo();
  const std::string &GetStopPositionText() const { return Values[6]; }
  const std::array<std::string, 8> &values() const { return Values; }

protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *Dc);
  DECLARE_MESSAGE_MAP()

private:
  std::array<std::string, 8> Values;
  HFONT Font = nullptr;
};

// The capsule delete question (dialog 135).
class CDeleteCapsuleDialog : public CDialog {
public:
  CDeleteCapsuleDialog(std::string Name, bool KeepOption, CWnd *Parent = nullptr);
  // After "Yes": true when the whole capsule goes (the keep box not ticked).
  bool deleteAll() const { return DeleteAll; }

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

private:
  std::string Name;
  bool KeepOption;
  bool DeleteAll = true;
};

} // namespace roamview::sheet
