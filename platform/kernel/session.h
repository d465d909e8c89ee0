// Logon sessions. Every process runs in one session, fixed when it starts:
// the one named by the environment variable TAVISK_SESSION (a decimal
// number), else session 0. The processes a program starts inherit its
// environment and so its session, as they would on a machine with several
// logons.
//
// Named kernel objects live in namespaces by session: "Global\" names are
// machine-wide; "Local\" names and names without a prefix live in the
// caller's session. Session 0's own namespace is the machine-wide one, so
// there the three spellings name one object; in any other session only
// "Global\" reaches past the session.
#pragma once

#include "platform/kernel/types.h"

extern "C" {
// The session of process ProcessId (this process or another of the machine).
// FALSE with ERROR_INVALID_PARAMETER when no such process runs or SessionId
// is null.
TAVISK_PLATFORM_API BOOL ProcessIdToSessionId(DWORD ProcessId, DWORD *SessionId);
}
