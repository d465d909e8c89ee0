/*
 * Turns the index loaders' calls into recordings-database calls and their result codes into bools,
 * a null handle or a ReadResult. A handle is the TapeInfo that open obtained, passed around as a
 * void pointer; seek, read and close cast it back, so they accept only handles from this store.
 * The object itself keeps no read position.
 */
#include "tvdeck/filmroll/index_store.h"

#include "vaultdb/vaultdb.h"

#include <algorithm>

namespace tvdeck::filmroll {

bool KavoIndexStore::serverOf(DWORD TapeID, uint16_t &Server) {
  Server = 0;
  return KavoGetServerIDFromTapeID(Window, &Server, TapeID) == KAVO_OK;
}

bool KavoIndexStore::tapeTotals(DWORD TapeID, TapeTotals &Out) {
  TapeInfo *Info = nullptr;
  if (KavoGetTapeInfo(Window, TapeID, &Info) != KAVO_OK || !Info) {
    KavoFreeTape(Window, Info);
    return false;
  }
  Out.MovieSize = Info->MovieSize;
  Out.IndexInfoSize = Info->IndexInfoSize;
  Out.Length = Info->Length;
  Out.Status = Info->Status;
  Out.cStatus = Info->cStatus;
  Out.AssignedMovieSize = Info->assignedTotalMovieSize;
  Out.AssignedIndexInfoSize = Info->assignedTotalIndexInfoSize;
  KavoFreeTape(Window, Info);
  return true;
}

IIndexStore::Handle KavoIndexStore::open(DWORD TapeID) {
  TapeInfo *Tape = nullptr;
  if (KavoOpenTape(Window, &Tape, TapeID, 0) != KAVO_OK) {
    // A failed open hands nothing out; should a record come back anyway,
    // closing it is the only use it has.
    if (Tape)
      KavoCloseTape(Window, Tape);
    return nullptr;
  }
  return Tape;
}

bool KavoIndexStore::seek(Handle Tape, uint64_t Offset) {
  // The database takes the offset as low and high halves: 0x100000005 goes out as 5 and 1.
  return KavoSeekTapeIndexInfo(Window, DWORD(Offset), DWORD(Offset >> 32), 0, static_cast<TapeInfo *>(Tape)) ==
         KAVO_OK;
}

ReadResult KavoIndexStore::read(Handle Tape, uint8_t *Buffer, size_t Count, size_t &Got) {
  ULONGLONG Read = 0;
  const DWORD Result = KavoReadIndexInfoData(Window, Buffer, DWORD(Count), DWORD(uint64_t(Count) >> 32), &Read,
                                             static_cast<TapeInfo *>(Tape));
  // Capped at Count, so a caller never takes more bytes for valid than its buffer holds.
  Got = size_t(std::min<ULONGLONG>(Read, Count));
  if (Result == KAVO_OK && Got == Count)
    return ReadResult::Ok;
  // A short read counts as end of data even when the call reports success.
  if (Result == KAVO_OK || Result == KAVO_E_END_OF_DATA)
    return ReadResult::EndOfData;
  Got = 0;
  return ReadResult::Failed;
}

void KavoIndexStore::close(Handle Tape) { KavoCloseTape(Window, static_cast<TapeInfo *>(Tape)); }

} // namespace tvdeck::filmroll
