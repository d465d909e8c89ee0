// The main view's handling of the database's notices. Notices come in
// bursts (one recording or copy announces itself many times, often through
// both notice messages), so they only set refresh flags, collect the
// capsules named and (re)start a short timer; the work is done once when the
// timer fires. A timer recording that starts sets the recording-start flag
// for its announced lead time plus five seconds.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <vector>

namespace shelfview {

class ExplorerNotices {
public:
  static constexpr UINT RefreshTimer = 10, ReservationTimer = 20, RecordingStartTimer = 30;

  // What the notices need of the view.
  class Host {
  public:
    virtual ~Host() = default;
    virtual void SetTimer(UINT Id, UINT Milliseconds) = 0;
    virtual void KillTimer(UINT Id) = 0;
    virtual void SetRecordingStart(bool On) = 0;
    // The capsule that belongs to a reservation, 0 when none.
    virtual DWORD CapsuleOfReservation(DWORD Reservation) = 0;
  };

  // The work a fired timer asks of the view, in this order: the reservation
  // lists re-read, the pending capsules re-read in order of arrival, the
  // index rebuilt, then the current view redrawn.
  struct Work {
    bool ReloadReservations = false;
    std::vector<DWORD> Capsules;
    bool Rebuild = false;
    bool Redraw = false;
  };

  explicit ExplorerNotices(Host &H) : m_host(H) {}

  // A notice of the first kind (sender's client type, code, value).
  void HandleNotice(int ClientType, int Code, DWORD Value);
  // The server codes 42 to 45 of the second kind: a server's lists rebuilt
  // or a server connected. Returns false for any other code.
  bool HandleServerRebuilt(int Code);
  // A timer fired. Nothing to do while a dropped transfer runs: the timer
  // stays and fires again.
  Work OnTimer(UINT Id, bool TransferRunning);

  bool AnyFlag() const { return m_bReload || m_bRedraw || m_bCapsules || m_bReservations; }
  const std::vector<DWORD> &Pending() const { return m_pending; }

private:
  void RestartRefresh(UINT Milliseconds);
  void ClearFlags() { m_bReload = m_bRedraw = m_bCapsules = m_bReservations = false; }

  Host &m_host;
  std::vector<DWORD> m_pending;
  bool m_bReload = false, m_bRedraw = false, m_bCapsules = false, m_bReservations = false;
};

} // namespace shelfview
