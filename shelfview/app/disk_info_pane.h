// CDiskInfoPane: how much can still be recorded, in the lower left of the
// explorer's main view: the remaining time at up to three of the model's
// recording qualities and a flat 3-D pie of the used and free disk space,
// for the whole library (mode 1000), the default cabinet (1001) or the
// cabinet chosen in the cabinet pane (1002). The mode is the profile's
// "DiskInformationMode". The figures are read again every 10 seconds and
// on request, except while the explorer is busy with a long operation.
#pragma once

#include "shelfview/app/disk_info_logic.h"
#include "shelfview/app/view_host.h"

#include "platform/mfc/mfc.h"

#include <array>
#include <string>

namespace shelfview {

class CDiskInfoPane : public CWnd {
public:
  explicit CDiskInfoPane(ExplorerViewHost &Host);
  ~CDiskInfoPane() override;

  BOOL Create(CWnd *Parent, const RECT &Place, UINT Id);

  void SetMode(int Mode);
  int GetMode() const { return m_nMode; }
  void SetCabinet(DWORD CabinetID);

  DWORD cabinet() const { return m_nCabinet; }
  int usedShare() const { return m_nUsedShare; }
  const std::string &title() const { return m_strTitle; }
  const std::string &rowValue(int Row) const { return m_values[size_t(Row)]; }
  const std::string &rowLabel(int Row) const { return m_labels[size_t(Row)]; }
  int refreshes() const { return m_nRefreshes; }

  static constexpr UINT_PTR RefreshTimer = 1;

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  afx_msg int OnCreate(LPCREATESTRUCT Create);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR Id);
  afx_msg LRESULT OnUpdate(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  void refresh();
  void paintPie(CDC &Dc);

  ExplorerViewHost &Host;
  ViewServices Services;
  DWORD m_nCabinet = 0;
  int m_nMode = -1;
  std::string m_strTitle;
  std::array<int, 3> m_qualities{-1, -1, -1};
  std::array<std::string, 3> m_labels, m_values;
  std::string m_strUsage;
  int m_nUsedShare = 0;
  DiskPaneLayout m_layout;
  int m_nRefreshes = 0;
};

} // namespace shelfview
