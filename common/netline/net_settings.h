// The network client's settings. Both come from the environment of the
// process, so that a test can run a server on a free port of its own and
// keep every wait of the protocol short:
//   TAVISK_SERVER_PORT      the server's TCP command port and UDP discovery
//                           port (default 3862)
//   TAVISK_NET_TIME_SCALE   a factor applied to every time-out and wait of
//                           the network client (default 1; for example
//                           0.02 turns the 5000 ms command limit into 100 ms)
#pragma once

#include "platform/kernel/types.h"

inline constexpr UINT NetDefaultServerPort = 3862;

UINT netServerPort();

// Milliseconds scaled by TAVISK_NET_TIME_SCALE, at least 1 for a non-zero value.
DWORD netTime(DWORD Milliseconds);
