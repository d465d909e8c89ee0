/*
 * Checks a tape in a fixed order and returns the message number of the first obstacle: unreadable
 * record, password, unmounted library, unconnected server. Each record's needed values are copied
 * out and the record freed before the verdict, so no return leaves one allocated.
 */
#include "tvdeck/queries/tape_ready.h"

#include "vaultdb/vaultdb.h"

namespace tvdeck {

UINT tapeReadiness(HWND Window, DWORD TapeID) {
  TapeInfo *Info = nullptr;
  if (KavoGetTapeInfoLight(Window, TapeID, &Info) != 0 || !Info)
    return TapeUnreachable;
  const bool Locked = Info->Password && Info->Password[0];
  const DWORD Library = Info->libID;
  KavoFreeTape(Window, Info);
  if (Locked)
    return TapeLocked;

  // A library or server entry that cannot be read lets the tape pass: the
  // playback itself then tells.
  char Drive[2] = {};
  ExtMediaTableInfo *Media = nullptr;
  // An empty drive name skips the mount check.
  if (KavoTapelibIDToDriveName(Library, Drive) == 0 && Drive[0] &&
      KavoGetExtMediaTableInfo(Window, Drive, &Media) == 0 && Media) {
    const bool Mounted = Media->IsMounted != 0;
    KavoFreeExtMediaTableInfo(Window, Media);
    if (!Mounted)
      return TapeLibraryNotMounted;
  }

  uint16_t Server = 0;
  ServerInfo *Entry = nullptr;
  // Server 0, a local tape, skips the connection check.
  if (KavoGetServerIDFromTapeID(Window, &Server, TapeID) == 0 && Server &&
      KavoGetServerInfo(Window, Server, &Entry) == 0 && Entry) {
    const bool Connected = Entry->State != 0;
    KavoFreeServer(Window, Entry);
    if (!Connected)
      return TapeUnreachable;
  }
  return TapeReady;
}

} // namespace tvdeck
