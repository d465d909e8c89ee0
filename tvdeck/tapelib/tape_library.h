// CTapeLibrary: the viewer's list of cabinets (local folders, mounted
// removable media, connected servers) and the list of the tapes of the
// selected cabinet, with a cursor into each. The lists belong to the
// application object; this object fills them from the recordings database
// and keeps the cursors on existing entries. The tape menu and the
// capsule-selection windows read them.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <string>
#include <vector>

#include "vaultdb/kavo_records.h"

namespace tvdeck {

struct CabinetEntry {
  std::string Name;
  DWORD ID = 0;
  uint16_t Serial = 0;
};

struct TapeEntry {
  std::string Name;
  DWORD ID = 0;
  uint16_t Serial = 0;
  DWORD Quality = 0;
  DWORD Length = 0; // milliseconds
  KavoDateParts RecordDate{};
  DWORD ReadOnly = 0;    // 1 while the tape is being recorded
  DWORD ResumePoint = 0; // 0 for a tape never played
};

// A cursor over seven visible rows: the entry at it has serial
// PageStart + Offset.
struct ListCursor {
  uint16_t PageStart = 0;
  uint16_t Offset = 0;
  DWORD SelectedID = 0;
  unsigned at() const { return unsigned(PageStart) + Offset; }
};

// The lists as the application object holds them. A failed rebuild keeps
// the entries it had appended while the count stays 0: whoever goes by the
// count sees an empty list.
struct TapeLists {
  std::vector<CabinetEntry> Cabinets;
  DWORD CabinetCount = 0;
  std::vector<TapeEntry> Tapes;
  DWORD TapeCount = 0;
  ListCursor CabinetCursor{0, 0, 1};
  ListCursor TapeCursor;
  // Set whenever a cursor had to go back to the start; its readers clear it.
  DWORD SelectionReset = 0;
  // Set once the viewer is registered with the database.
  BOOL DatabaseReady = FALSE;
};

// The database calls the lists are built from; the viewer passes the real
// library (KavoTapeLibraryDb), tests may put groups in front of it.
class ITapeLibraryDb {
public:
  virtual ~ITapeLibraryDb() = default;
  virtual DWORD firstTapelib(HWND W, DWORD *ID) = 0;
  virtual DWORD nextTapelib(HWND W, DWORD *ID, DWORD Current) = 0;
  virtual DWORD firstExtTapelib(HWND W, DWORD *ID) = 0;
  virtual DWORD nextExtTapelib(HWND W, DWORD *ID, DWORD Current) = 0;
  virtual DWORD firstNetworkTapelib(HWND W, DWORD *ID, DWORD Server) = 0;
  virtual DWORD nextNetworkTapelib(HWND W, DWORD *ID, DWORD Current, DWORD Server) = 0;
  virtual DWORD getTapelibInfo(HWND W, DWORD ID, TapelibInfo **Info) = 0;
  virtual DWORD freeTapelib(HWND W, TapelibInfo *Info) = 0;

  virtual DWORD firstTape(HWND W, DWORD *ID, DWORD Cabinet) = 0;
  virtual DWORD nextTape(HWND W, DWORD *ID, DWORD Current, DWORD Cabinet) = 0;
  virtual DWORD firstExtTape(HWND W, DWORD *ID, DWORD Cabinet) = 0;
  virtual DWORD nextExtTape(HWND W, DWORD *ID, DWORD Current, DWORD Cabinet) = 0;
  virtual DWORD firstNetworkTape(HWND W, DWORD *ID, DWORD Cabinet, DWORD Server, DWORD Mask) = 0;
  virtual DWORD nextNetworkTape(HWND W, DWORD *ID, DWORD Current, DWORD Cabinet, DWORD Server, DWORD Mask) = 0;
  virtual DWORD getTapeInfoLight(HWND W, DWORD ID, TapeInfo **Info) = 0;
  virtual DWORD freeTape(HWND W, TapeInfo *Info) = 0;

  virtual DWORD serverOfTapelib(HWND W, uint16_t *Server, DWORD Cabinet) = 0;
  virtual DWORD tapelibDrive(DWORD Cabinet, char *Letter) = 0;
  virtual DWORD serverOfTape(HWND W, uint16_t *Server, DWORD Tape) = 0;
  virtual DWORD tapeDrive(DWORD Tape, char *Letter) = 0;
  virtual DWORD openTape(HWND W, TapeInfo **Tape, DWORD ID, DWORD Mode) = 0;
  virtual DWORD closeTape(HWND W, TapeInfo *Tape) = 0;
  virtual DWORD deleteTape(HWND W, DWORD ID, DWORD Force) = 0;
};

// The recordings database library itself.
class KavoTapeLibraryDb : public ITapeLibraryDb {
public:
  DWORD firstTapelib(HWND W, DWORD *ID) override;
  DWORD nextTapelib(HWND W, DWORD *ID, DWORD Current) override;
  DWORD firstExtTapelib(HWND W, DWORD *ID) override;
  DWORD nextExtTapelib(HWND W, DWORD *ID, DWORD Current) override;
  DWORD firstNetworkTapelib(HWND W, DWORD *ID, DWORD Server) override;
  DWORD nextNetworkTapelib(HWND W, DWORD *ID, DWORD Current, DWORD Server) override;
  DWORD getTapelibInfo(HWND W, DWORD ID, TapelibInfo **Info) override;
  DWORD freeTapelib(HWND W, TapelibInfo *Info) override;
  DWORD firstTape(HWND W, DWORD *ID, DWORD Cabinet) override;
  DWORD nextTape(HWND W, DWORD *ID, DWORD Current, DWORD Cabinet) override;
  DWORD firstExtTape(HWND W, DWORD *ID, DWORD Cabinet) override;
  DWORD nextExtTape(HWND W, DWORD *ID, DWORD Current, DWORD Cabinet) override;
  DWORD firstNetworkTape(HWND W, DWORD *ID, DWORD Cabinet, DWORD Server, DWORD Mask) override;
  DWORD nextNetworkTape(HWND W, DWORD *ID, DWORD Current, DWORD Cabinet, DWORD Server, DWORD Mask) override;
  DWORD getTapeInfoLight(HWND W, DWORD ID, TapeInfo **Info) override;
  DWORD freeTape(HWND W, TapeInfo *Info) override;
  DWORD serverOfTapelib(HWND W, uint16_t *Server, DWORD Cabinet) override;
  DWORD tapelibDrive(DWORD Cabinet, char *Letter) override;
  DWORD serverOfTape(HWND W, uint16_t *Server, DWORD Tape) override;
  DWORD tapeDrive(DWORD Tape, char *Letter) override;
  DWORD openTape(HWND W, TapeInfo **Tape, DWORD ID, DWORD Mode) override;
  DWORD closeTape(HWND W, TapeInfo *Tape) override;
  DWORD deleteTape(HWND W, DWORD ID, DWORD Force) override;
};

class CTapeLibrary {
public:
  // Client is the main window of the process, passed to every database call.
  CTapeLibrary(TapeLists &Lists, ITapeLibraryDb &Db, HWND Client);

  // 1 when the list was rebuilt, 0 otherwise (not registered, or a failing
  // call: the count then stays 0).
  BOOL RebuildCabinetList();
  BOOL RebuildTapeList(DWORD CabinetID);
  // Both cursors onto existing entries, without reading the database.
  void ValidateSelection();
  // The cabinet cursor checked, the tape list of the selected cabinet
  // rebuilt and the tape cursor checked.
  void RefreshSelection();
  // The entry at the tape cursor; 0 when there is none or the selection was
  // reset.
  BOOL GetSelectedTape(TapeEntry *Entry);
  // 1 local folder, 2 removable medium, 3 connected server.
  int GetCabinetKind(DWORD CabinetID);
  BOOL IsTapeReachable(DWORD TapeID);

private:
  const CabinetEntry *cabinetAt(unsigned Serial) const;
  const TapeEntry *tapeAt(unsigned Serial) const;
  void resetCabinetCursor();

  TapeLists &L;
  ITapeLibraryDb &Db;
  HWND Client;
};

} // namespace tvdeck
