// Where the tape operations hand over to tapes that are not in the local
// tables: tapes of a network server (a server number in the upper 16 bits of
// the ID) and tapes of a removable medium (IDs from 33000 on), and the timer
// recordings bound to a tape. Each function is the one call site for its
// operation: remote tapes go to the network client, removable-medium tapes
// to the external tape files, the reservation lookups to the reservation
// operations.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <cstdint>

namespace vaultdb {

inline constexpr DWORD RemoteNotAvailable = 0x20000807u;

// Remote tapes (filled by the remote tape operations and the server caches).
DWORD readRemoteTapeInfo(HWND Window, DWORD TapeID, bool Full, TapeInfo **Out);
DWORD createRemoteTape(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID, DWORD Quality);
DWORD deleteRemoteTape(HWND Window, DWORD TapeID, DWORD Force);
DWORD deleteRemoteMovieData(HWND Window, DWORD TapeID);
// Fills Tape (the cached record) and opens it on the server; the handle
// keeps the server's state in RemoteTape. A read open checks Password against
// the tape's stored digest as a local open does (Internal opens skip it).
DWORD openRemoteTape(HWND Window, DWORD TapeID, DWORD Mode, DWORD Notice, const char *Password, DWORD Internal,
                     TapeInfo **Out);
// Closes the tape on the server and frees the handle.
DWORD closeRemoteTape(HWND Window, TapeInfo *Tape, DWORD Notice);
enum class RemoteStream { Movie, Index };
DWORD readRemoteData(HWND Window, RemoteStream Stream, void *Buffer, uint64_t Count, uint64_t *Done,
                     TapeInfo *Tape);
DWORD writeRemoteData(HWND Window, RemoteStream Stream, const void *Buffer, uint64_t Count, uint64_t *Done,
                      TapeInfo *Tape);
DWORD seekRemoteData(HWND Window, RemoteStream Stream, int64_t Offset, DWORD Origin, TapeInfo *Tape);

// Removable-medium tapes (filled by the external tape files code).
DWORD readExternalTapeInfo(HWND Window, DWORD TapeID, TapeInfo **Out);
DWORD openExternalTape(HWND Window, DWORD TapeID, DWORD Mode, TapeInfo **Out);
// Closes and frees the handle.
DWORD closeExternalTape(HWND Window, TapeInfo *Tape);
DWORD deleteExternalTape(HWND Window, DWORD TapeID);
// The free bytes of the removable medium under Letter.
DWORD externalMediumFree(HWND Window, char Letter, int64_t &FreeBytes);

// Timer recordings bound to a tape: the first reservation of the tape with
// its start (seconds since 1970); an error and ReserveID 0 when none.
DWORD firstReservationOfTape(HWND Window, DWORD TapeID, DWORD &ReserveID, int64_t &StartSeconds);
// Deletes a reservation with force, as the deletion of its tape does.
DWORD deleteReservationForced(HWND Window, DWORD ReserveID);

} // namespace vaultdb
