/*
 * Creates reservations on a network server and reads them back from a cache of records. Creation
 * runs on one borrowed command session: it asks about the tape, sends the create command and
 * fetches the new reservation, then gives the session back and appends a cache record. Reading
 * copies such a record into a structure the caller owns. The IDs callers see hold the server
 * number in the upper 16 bits.
 */
#include "vaultdb/network/remote_reserves.h"

#include "vaultdb/network/net_cache.h"
#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/network/session_pool.h"

#include <cstdlib>

using namespace vaultdb::net;

DWORD _KavoNetCreateReserve(HWND, DWORD *ReserveID, KavoDateParts Start, KavoDateParts End, DWORD TapeID, DWORD,
                            DWORD, DWORD Channel, const char *Caption, DWORD) {
  if (!ReserveID || !Caption)
    return NET_E_MISSING_ARGUMENT;
  const DWORD N = TapeID >> 16;
  if (!validServer(N))
    return 16017;
  CNetSession *Session = nullptr;
  if (DWORD R = AcquireServerSession(N, &Session))
    return R;
  NetTapeDetails Tape;
  int32_t NewID = 0;
  NetReserveRecord Reserve;
  // From here each step runs only while R is 0, with no early return, so the session is released
  // on every path. The server gets just its own part of the ID: 0x00020005 means tape 5 on server
  // 2.
  DWORD R = NetGetTapeInfo(Session, int32_t(TapeID & 0xFFFF), &Tape);
  if (R)
    updateTapeRecord(N, TapeID, [](NetTapeCacheRecord &Record) { Record.Valid = 0; });
  if (!R)
    R = NetCreateReserve(Session, int32_t(TapeID & 0xFFFF), Start, End, 0, 0, uint16_t(Channel), Caption, &NewID);
  if (!R)
    R = NetGetReserve(Session, NewID, &Reserve, TRUE);
  ReleaseServerSession(N, FALSE);
  if (R)
    return R;
  NetReserveCacheRecord Record{};
  Record.Valid = 1;
  Record.YoyakuID = (N << 16) + uint32_t(Reserve.ReserveID);
  Record.TapeID = (N << 16) + uint32_t(Reserve.TapeID);
  Record.StartDate = Reserve.StartDate;
  Record.EndDate = Reserve.EndDate;
  Record.CreateDate = Reserve.CreateDate;
  Record.IsAvailable = Reserve.IsAvailable;
  // The caller's ID is set only after the cache took the record, so *ReserveID stays untouched on
  // every error.
  if (DWORD Appended = appendReserveRecord(N, Record))
    return Appended;
  *ReserveID = Record.YoyakuID;
  return 0;
}

DWORD _KavoNetGetReserveInfo(HWND, DWORD ReserveID, ReserveInfo **Info) {
  if (!Info)
    return NET_E_MISSING_ARGUMENT;
  NetReserveCacheRecord Record;
  if (DWORD R = findReserveRecord(ReserveID >> 16, ReserveID, Record))
    return R;
  // Zeroed memory leaves whatever is not copied below at zero.
  auto *New = static_cast<ReserveInfo *>(std::calloc(1, sizeof(ReserveInfo)));
  if (!New)
    return 10001;
  New->YoyakuID = Record.YoyakuID;
  New->CreateDate = Record.CreateDate;
  New->StartDate = Record.StartDate;
  New->EndDate = Record.EndDate;
  New->TapeID = Record.TapeID;
  New->ReserveType = Record.ReserveType;
  New->DayField = Record.DayField;
  New->IsAreaGotten = Record.IsAreaGotten;
  New->Status = Record.Status;
  New->IsAvailable = Record.IsAvailable;
  New->StartMargin = Record.StartMargin;
  New->EndMargin = Record.EndMargin;
  *Info = New;
  return 0;
}
