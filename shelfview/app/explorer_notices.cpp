#include "shelfview/app/explorer_notices.h"

namespace shelfview {

namespace {
constexpr uint64_t LongestTimer = 0x7FFFFFFF;
}

void ExplorerNotices::RestartRefresh(UINT Milliseconds) {
  if (AnyFlag())
    m_host.KillTimer(RefreshTimer);
  m_host.SetTimer(RefreshTimer, Milliseconds);
}

void ExplorerNotices::HandleNotice(int ClientType, int Code, DWORD Value) {
  // A capsule's own data changed, whoever changed it.
  if (Code >= 3 && Code <= 14) {
    RestartRefresh(500);
    m_pending.push_back(Value);
    m_bRedraw = m_bCapsules = true;
    return;
  }
  if (Code == 35) { // its password
    RestartRefresh(3000);
    m_pending.push_back(Value);
    m_bRedraw = m_bCapsules = true;
    return;
  }
  if (Code == 39) { // a timer recording starts in Value seconds
    // A lead time whose milliseconds pass the longest timer holds that long
    // instead of wrapping round to a short hold.
    const uint64_t Ms = 1000 * uint64_t(Value) + 5000;
    m_host.SetTimer(RecordingStartTimer, UINT(Ms < LongestTimer ? Ms : LongestTimer));
    m_host.SetRecordingStart(true);
    return;
  }
  // Another explorer's (or our own) changes are already in its index.
  if (ClientType == 0 || Code > 28)
    return;
  switch (Code) {
  case 1:
  case 2:
    RestartRefresh(500);
    m_bReload = m_bRedraw = true;
    return;
  case 18:
    if (m_bReservations)
      m_host.KillTimer(ReservationTimer);
    m_host.SetTimer(ReservationTimer, 500);
    m_bReservations = true;
    return;
  case 19:
    if (const DWORD Capsule = m_host.CapsuleOfReservation(Value)) {
      RestartRefresh(500);
      m_pending.push_back(Capsule);
      m_bRedraw = m_bCapsules = true;
    }
    return;
  default:
    if (Code >= 21 && Code <= 28) {
      RestartRefresh(2000);
      m_pending.push_back(Value);
      m_bRedraw = m_bCapsules = true;
    }
    return;
  }
}

bool ExplorerNotices::HandleServerRebuilt(int Code) {
  if (Code < 42 || Code > 45)
    return false;
  RestartRefresh(500);
  m_bReload = m_bRedraw = true;
  return true;
}

ExplorerNotices::Work ExplorerNotices::OnTimer(UINT Id, bool TransferRunning) {
  Work W;
  if (Id == RecordingStartTimer) {
    m_host.KillTimer(RecordingStartTimer);
    m_host.SetRecordingStart(false);
    return W;
  }
  if ((Id != RefreshTimer && Id != ReservationTimer) || TransferRunning)
    return W;
  m_host.KillTimer(Id);
  if (Id == RefreshTimer && !m_pending.empty()) {
    if (!m_bReload) {
      W.ReloadReservations = true;
      W.Capsules = m_pending;
    }
    m_pending.clear();
  }
  W.Rebuild = m_bReload;
  W.Redraw = m_bRedraw;
  ClearFlags();
  return W;
}

} // namespace shelfview
