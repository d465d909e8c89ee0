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

} // namespace vaultdb::net
