// Per-connection state of the catalogue verbs: the tape and cabinet
// cursors, the reservation map, the snapshot that "GetCTapeList" pages
// through and the tapes this connection created. It lives exactly as long
// as its connection and is touched only on the connection's thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tvserver {

// One tape of the "GetCTapeList" snapshot.
struct TapeListEntry {
  uint32_t TapeID = 0;
  int64_t RecordSeconds = 0; // RecordDate as local seconds, fraction ignored
  std::string Name;
};

class CatalogueState {
public:
  // "FirstTape"/"NextTape" and "FirstLib"/"NextLib".
  uint32_t TapeCursor = 0;
  uint32_t CabinetCursor = 0;

  // Tape ID -> reservation ID, rebuilt by the list verbs; a tape in it has
  // a timer recording set.
  std::map<uint32_t, uint32_t> ReservationOfTape;

  // The snapshot of "GetCTapeList": one client pages through one list as
  // long as it asks for the same cabinet and sort mode.
  int SnapshotCabinet = -1;
  int SnapshotMode = -1;
  std::vector<TapeListEntry> Snapshot;

  // Tapes that "CreateTape"/"CreateTape2" made on this connection and that
  // no reservation has taken yet. Only these may be deleted again when a
  // "CreateReserve" for them fails: a client must never be able to delete
  // another client's tape (or a recorded one) by naming it in a request
  // that the database refuses.
  std::set<uint32_t> FreshTapes;

  // The memo of the tape that "GetTapeInfo" read last, for the "GetMemo" a
  // client sends for the same tape right after it (the two replies of each
  // tape of a catalogue walk): kept with the database's write stamp of the
  // read, and answered from only while the stamp is the same, so no process
  // has written a table since.
  struct KeptMemo {
    bool Valid = false;
    uint32_t TapeID = 0;
    uint64_t Begun = 0;
    uint64_t Ended = 0;
    std::string Memo;
  };
  KeptMemo LastMemo;
};

} // namespace tvserver
