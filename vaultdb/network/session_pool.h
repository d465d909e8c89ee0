// The sessions the catalogue and the remote tapes share: one command session
// per server for every catalogue command of the process, and one session of
// its own per opened server tape, so that streaming never waits behind a
// catalogue command.
#pragma once

#include "vaultdb/network/net_session.h"

struct TapeInfo;

DWORD AcquireServerSession(DWORD ServerID, CNetSession **Session);
DWORD ReleaseServerSession(DWORD ServerID, BOOL Force);

DWORD AcquireTapeSession(DWORD ServerID, TapeInfo *Tape, CNetSession **Session);
DWORD ReleaseTapeSession(DWORD ServerID, TapeInfo *Tape);
DWORD GetTapeSession(DWORD ServerID, TapeInfo *Tape, CNetSession **Session);
