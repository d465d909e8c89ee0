// Posting change notices to the registered client windows.
#pragma once

#include "platform/kernel/types.h"

// Posts KAVO_MSG_NOTICE_WIDE and then, for a value below 0x10000,
// KAVO_MSG_NOTICE, from Sender to every live client window whose type the
// routing table subscribes to Code. Windows are walked in ascending handle
// order, and both walks always run. A window that is gone or whose queue is
// full is skipped and the walk goes on; so is a window whose type has no
// routing column. Results: 0 when done (also when nobody received it); 8002
// for a code without a routing row (nothing is posted) or when a receiver's
// type had no column; 8001 when a post failed (this wins over 8002).
DWORD _KavoBroadcast(HWND Sender, DWORD Code, DWORD Value);

// The KAVO_MSG_NOTICE_WIDE half of _KavoBroadcast, with the same results.
DWORD _KavoBroadcastWide(HWND Sender, DWORD Code, DWORD Value);
