// Carrying a tape's attributes over to its copy, and the play counter a
// move raises on its source for the time its files travel.
#include "vaultdb/copy/copy_engine.h"

#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/tape_attributes.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <string>

using namespace vaultdb;

DWORD _KavoCopyTapeAttributes(HWND Window, DWORD SourceID, DWORD DestinationID, DWORD KeepStatus) {
  TapeInfo *Source = nullptr;
  if (DWORD Result = readTapeInfo(Window, SourceID, TapeReadDepth::Full, &Source))
    return Result;
  const TapeInfo &S = *Source;
  DWORD Result = KavoSetTapeSource(Window, DestinationID, S.Channel, S.Caption ? S.Caption : "");
  if (!Result)
    Result = KavoSetTapeMemo(Window, DestinationID, S.Memo ? S.Memo : "");
  if (!Result)
    Result = KavoSetTapeRecordDate(Window, DestinationID, S.RecordDate);
  if (!Result)
    Result = KavoSetTapeLength(Window, DestinationID, S.Length);
  if (!Result)
    Result = setTapeSizes(Window, DestinationID, S.MovieSize, S.IndexInfoSize);
  if (!Result && !KeepStatus)
    Result = KavoSetTapeStatus(Window, DestinationID, S.Status);
  if (!Result)
    Result = setTapeNotPlayed(Window, DestinationID, S.IsNeverRead ? 1 : 0);
  if (!Result)
    Result = KavoSetTapeGenreCode(Window, DestinationID, DWORD(S.Genre), DWORD(S.Subgenre));
  if (!Result)
    Result = KavoSetTapeDeleteDate(Window, DestinationID, S.DeleteDate);
  if (!Result)
    Result = KavoSetTapeBestIndex(Window, DestinationID, S.BestIndex);
  if (!Result)
    Result = KavoSetTapeBookmark(Window, DestinationID, S.Bookmark);
  // A protected source must not turn into an unprotected copy unnoticed:
  // its protection is carried last (it would refuse the other setters) and
  // a failure to carry it is reported.
  if (!Result && S.WriteProtected)
    Result = KavoSetTapeWriteProtected(Window, DestinationID, 1);
  freeTapeInfo(Source);
  return Result;
}

DWORD _KavoStepPlayCounter(HWND Window, DWORD TapeID, DWORD Up) {
  DWORD Result = updateTapeRecord(TapeID, [&](TapeFields &Fields) -> DWORD {
    if (Up)
      Fields.PlayCounter += 1;
    else if (Fields.PlayCounter > 0)
      Fields.PlayCounter -= 1;
    return KAVO_OK;
  });
  if (Result)
    return Result;
  return mirrorRecordFile(Window, TapeID);
}
