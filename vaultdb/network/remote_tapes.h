// The tape operations on tapes of a network server (an ID with a server
// number in its upper 16 bits): what the tape functions of the library call
// in place of the local tables. Each sends its command through the server's
// session and keeps the server's cache in step, so that every process of the
// machine sees the change at once. Results are the library's codes (2005 end
// of data, 2006 unreadable, 1038 password, 16xxx) or the network client's.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <cstdint>

namespace vaultdb::net {

// A new record from the tape's cache record (Full: with the memo).
DWORD remoteReadTapeInfo(HWND Window, DWORD TapeID, bool Full, TapeInfo **Out);
DWORD remoteCreateTape(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID, DWORD Quality);
DWORD remoteDeleteTape(HWND Window, DWORD TapeID);
DWORD remoteDeleteMovieData(HWND Window, DWORD TapeID);
// Opens the tape on its server (its own session) and hands out the open
// record. Reading applies the password rule of local tapes: a tape with a
// password needs the matching password unless the open is internal.
DWORD remoteOpenTape(HWND Window, DWORD TapeID, DWORD Mode, DWORD CountAsPlay, const char *Password,
                     DWORD Internal, TapeInfo **Out);
// Closes the tape on its server and frees the record, also when the close
// fails.
DWORD remoteCloseTape(HWND Window, TapeInfo *Tape, DWORD CountAsPlay);
DWORD remoteReadData(HWND Window, bool Index, void *Buffer, uint64_t Count, uint64_t *Done, TapeInfo *Tape);
DWORD remoteWriteData(HWND Window, bool Index, const void *Buffer, uint64_t Count, uint64_t *Done, TapeInfo *Tape);
DWORD remoteSeekData(HWND Window, bool Index, int64_t Offset, DWORD Origin, TapeInfo *Tape);

// The attribute setters' forms for a tape of a server. Name, memo, source
// and record date are sent to the server (after a check that it still knows
// the tape) and then written into the cache; the others live only in the
// cache and are never sent. A text that cannot travel on a command line is
// refused before anything is sent: a missing one with 0x20000914, one with
// a control character with 0x20000919 (the memo may hold CR, LF and tab).
// A server without the source and record-date commands leaves the tape and
// its cache as they were and gives 0. 16017 for a server number outside 1
// to 10; the cache's codes (16005, 16010, 16019, ...); the server's.
DWORD remoteSetTapeName(HWND Window, DWORD TapeID, const char *Name);
DWORD remoteSetTapeMemo(HWND Window, DWORD TapeID, const char *Memo);
// The channel's low 16 bits and the caption (at most 256 characters).
DWORD remoteSetTapeSource(HWND Window, DWORD TapeID, DWORD Channel, const char *Caption);
DWORD remoteSetTapeRecordDate(HWND Window, DWORD TapeID, KavoDateParts Date);
// The point is kept only for a tape that is recorded and complete (kind
// 0x01, Status 0, no open state); the date (now) always.
DWORD remoteSetTapeLastPlayedPoint(HWND Window, DWORD TapeID, DWORD Point);
DWORD remoteSetTapeLastPlayedDate(HWND Window, DWORD TapeID);
DWORD remoteSetTapeBestIndex(HWND Window, DWORD TapeID, DWORD Index);
DWORD remoteSetTapeBookmark(HWND Window, DWORD TapeID, DWORD Bookmark);

} // namespace vaultdb::net
