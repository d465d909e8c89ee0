// Whether a deck B tape can be played now: its record readable, no password
// on it, its removable library mounted and its server connected.
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/rerar_app.h"

#include "vaultdb/vaultdb.h"

namespace tvdeck {

namespace {
constexpr UINT IdsTapeUnreachable = 62084, IdsTapeLocked = 62082, IdsLibraryNotMounted = 62085;
} // namespace

int CChildView::vwCheckTapeReady(DWORD TapeID) {
  CRerarApp &App = theDeck();
  // Chasing playback follows the tape being recorded, which is always there.
  if (App.m_bSlip)
    return 1;
  const HWND Frame = ::GetParent(GetSafeHwnd());
  TapeInfo *Info = nullptr;
  if (KavoGetTapeInfoLight(Frame, TapeID, &Info) != 0 || !Info) {
    App.apMessageBox(IdsTapeUnreachable, 0);
    return 0;
  }
  const bool Locked = Info->Password && Info->Password[0];
  const DWORD Library = Info->libID;
  KavoFreeTape(Frame, Info);
  if (Locked) {
    App.apMessageBox(IdsTapeLocked, 0);
    return 0;
  }

  char Drive[2] = {};
  ExtMediaTableInfo *Media = nullptr;
  if (KavoTapelibIDToDriveName(Library, Drive) == 0 && Drive[0] &&
      KavoGetExtMediaTableInfo(Frame, Drive, &Media) == 0 && Media) {
    const bool Mounted = Media->IsMounted != 0;
    KavoFreeExtMediaTableInfo(Frame, Media);
    if (!Mounted) {
      App.apMessageBox(IdsLibraryNotMounted, 0);
      return 0;
    }
  }

  uint16_t Server = 0;
  ServerInfo *Entry = nullptr;
  if (KavoGetServerIDFromTapeID(Frame, &Server, TapeID) == 0 && Server &&
      KavoGetServerInfo(Frame, Server, &Entry) == 0 && Entry) {
    const bool Connected = Entry->State != 0;
    KavoFreeServer(Frame, Entry);
    if (!Connected) {
      App.apMessageBox(IdsTapeUnreachable, 0);
      return 0;
    }
  }
  return 1;
}

} // namespace tvdeck
