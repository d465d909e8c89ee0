// The database calls of the explorer's copy, move, transfer and export
// workers: the data of open capsules, new capsules and their attributes,
// record files and the database's own copy and move. The default forwards
// to the database library; a test puts its own in front to fail a read or a
// write in the middle of a run.
#pragma once

#include "vaultdb/vaultdb.h"

#include <cstdint>

namespace shelfview {

// Each database call hands its arguments to one Kavo function and returns that function's DWORD as
// it came, so the class adds no error handling and has no fields; what belongs to one capsule
// travels in the TapeInfo the caller passes. An override replaces a single call and leaves the
// rest on the library. Its signature must match exactly, so a parameter changed here has to change
// in the derived classes as well.
class WorkerDb {
public:
  // Lets a derived object be destroyed through a WorkerDb pointer.
  virtual ~WorkerDb() = default;

  // The database library itself.
  static WorkerDb &real();

  virtual DWORD GetTapeInfoLight(HWND W, DWORD Id, TapeInfo **Info) { return KavoGetTapeInfoLight(W, Id, Info); }
  virtual DWORD GetTapeInfo(HWND W, DWORD Id, TapeInfo **Info) { return KavoGetTapeInfo(W, Id, Info); }
  virtual DWORD FreeTape(HWND W, TapeInfo *Info) { return KavoFreeTape(W, Info); }

  virtual DWORD OpenTape(HWND W, TapeInfo **Tape, DWORD Id, DWORD Mode) { return KavoOpenTape(W, Tape, Id, Mode); }
  virtual DWORD CloseTape(HWND W, TapeInfo *Tape) { return KavoCloseTape(W, Tape); }
  // Count is 32 bits wide but the count that comes back is 64, so Read must point to a ULONGLONG;
  // a DWORD variable would be too small. The 0 in the middle is fixed here and an override does
  // not see it. The other data reads and writes are built alike.
  virtual DWORD ReadMovieData(HWND W, BYTE *Buffer, DWORD Count, ULONGLONG *Read, TapeInfo *Tape) {
    return KavoReadMovieData(W, Buffer, Count, 0, Read, Tape);
  }
  virtual DWORD ReadIndexInfoData(HWND W, BYTE *Buffer, DWORD Count, ULONGLONG *Read, TapeInfo *Tape) {
    return KavoReadIndexInfoData(W, Buffer, Count, 0, Read, Tape);
  }
  virtual DWORD ReadListData(HWND W, BYTE *Buffer, DWORD Count, ULONGLONG *Read, TapeInfo *Tape) {
    return KavoReadListData(W, Buffer, Count, 0, Read, Tape);
  }
  virtual DWORD WriteMovieData(HWND W, const BYTE *Buffer, DWORD Count, ULONGLONG *Written, TapeInfo *Tape) {
    return KavoWriteMovieData(W, Buffer, Count, 0, Written, Tape);
  }
  virtual DWORD WriteIndexInfoData(HWND W, const BYTE *Buffer, DWORD Count, ULONGLONG *Written, TapeInfo *Tape) {
    return KavoWriteIndexInfoData(W, Buffer, Count, 0, Written, Tape);
  }
  virtual DWORD WriteListData(HWND W, const BYTE *Buffer, DWORD Count, ULONGLONG *Written, TapeInfo *Tape) {
    return KavoWriteListData(W, Buffer, Count, 0, Written, Tape);
  }
  // The library takes the offset as two DWORDs, low half first: the cast keeps the lower 32 bits
  // and the shift brings down the upper ones. For 5 GiB (5368709120) it gets 1073741824 and 1.
  // Without the second half, offsets from 4 GiB up would wrap.
  virtual DWORD SeekMovieData(HWND W, uint64_t Offset, TapeInfo *Tape) {
    return KavoSeekTapeMovieData(W, DWORD(Offset), DWORD(Offset >> 32), 0, Tape);
  }
  virtual DWORD SeekIndexInfo(HWND W, uint64_t Offset, TapeInfo *Tape) {
    return KavoSeekTapeIndexInfo(W, DWORD(Offset), DWORD(Offset >> 32), 0, Tape);
  }

  // Movie and Index are each split like a seek offset, low half first. All four halves are plain
  // DWORDs, so the compiler would accept them in a wrong order.
  virtual DWORD SaveTapeDBFile(HWND W, const char *Name, uint64_t Movie, uint64_t Index, DWORD Id, const char *Path) {
    return KavoSaveTapeDBFile(W, Name, DWORD(Movie), DWORD(Movie >> 32), DWORD(Index), DWORD(Index >> 32), Id, Path,
                              0);
  }
  // Passes a TapeInfo where SaveTapeDBFile passes an Id; the splitting is the same.
  virtual DWORD SaveVTapeDBFile(HWND W, const char *Name, uint64_t Movie, uint64_t Index, TapeInfo *Info,
                                const char *Path) {
    return KavoSaveVTapeDBFile(W, Name, DWORD(Movie), DWORD(Movie >> 32), DWORD(Index), DWORD(Index >> 32), Info,
                               Path, 0);
  }
  virtual DWORD GetTapeInfoFromFile(HWND W, const char *Path, TapeInfo **Info) {
    return KavoGetTapeInfoFromFile(W, Path, Info);
  }

  virtual DWORD CreateTape(HWND W, DWORD *Id, const char *Name, DWORD Cabinet, const char *Creator, DWORD Type,
                           DWORD Quality) {
    return KavoCreateTape(W, Id, Name, Cabinet, Creator, Type, Quality);
  }
  // Takes the drive as text where CreateTape takes a cabinet number, and splits both 64-bit values
  // low half first.
  virtual DWORD CreateExternalTape(HWND W, DWORD *Id, const char *Name, const char *Drive, DWORD Quality,
                                   uint64_t Movie, uint64_t Index, DWORD Source) {
    return KavoCreateExternalTape(W, Id, Name, Drive, Quality, DWORD(Movie), DWORD(Movie >> 32), DWORD(Index),
                                  DWORD(Index >> 32), Source);
  }
  // No buffer size goes with Letter, or with Path in the next call, so the caller must bring
  // enough room.
  virtual DWORD TapelibIDToDriveName(DWORD Id, char *Letter) { return KavoTapelibIDToDriveName(Id, Letter); }
  virtual DWORD TapeIDToSDBPath(DWORD Id, char *Path) { return KavoTapeIDToSDBPath(Id, Path); }
  virtual DWORD SetTapeSource(HWND W, DWORD Id, DWORD Channel, const char *Caption) {
    return KavoSetTapeSource(W, Id, Channel, Caption);
  }
  virtual DWORD SetTapeMemo(HWND W, DWORD Id, const char *Memo) { return KavoSetTapeMemo(W, Id, Memo); }
  virtual DWORD SetTapeRecordDate(HWND W, DWORD Id, KavoDateParts Date) { return KavoSetTapeRecordDate(W, Id, Date); }
  virtual DWORD SetTapeLength(HWND W, DWORD Id, DWORD Length) { return KavoSetTapeLength(W, Id, Length); }
  // List goes first and Movie second; both are DWORDs, so swapped arguments would still compile.
  virtual DWORD TapeAppendRefferenceInfo(HWND W, DWORD List, DWORD Movie) {
    return KavoTapeAppendRefferenceInfo(W, List, Movie);
  }

  // The database's own copy and move (the worker thread's calls).
  virtual DWORD CopyVideoCapsule(HWND W, DWORD Id, DWORD Cabinet, KavoProgressCallback Progress) {
    return KavoCopyVideoCapsule(W, Id, Cabinet, Progress);
  }
  virtual DWORD SetTapeTapelibEx(HWND W, DWORD Id, DWORD Cabinet, KavoProgressCallback Progress) {
    return KavoSetTapeTapelibEx(W, Id, Cabinet, Progress);
  }
  // The progress callback of the two Multi calls is declared with another type than that of the
  // single-capsule calls.
  virtual DWORD CopyVideoCapsuleMulti(HWND W, KavoTapeIDList *Tapes, DWORD Cabinet, KavoProgressBlockCallback P) {
    return KavoCopyVideoCapsuleMulti(W, Tapes, Cabinet, P);
  }
  virtual DWORD MoveVideoCapsuleMulti(HWND W, KavoTapeIDList *Tapes, DWORD Cabinet, KavoProgressBlockCallback P) {
    return KavoMoveVideoCapsuleMulti(W, Tapes, Cabinet, P);
  }
};

} // namespace shelfview
