// The computer's name as the platform reports it: the host's name up to its
// first dot, upper-cased and cut to MAX_COMPUTERNAME_LENGTH characters.
#pragma once

#include "platform/kernel/types.h"

#define MAX_COMPUTERNAME_LENGTH 15
#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111L
#endif

extern "C" {
// Size holds the buffer's size in characters; on success it receives the
// name's length (without the terminating zero). A buffer too small fails
// with ERROR_BUFFER_OVERFLOW and Size receives the size needed, zero included.
TAVISK_PLATFORM_API BOOL GetComputerName(LPSTR Buffer, LPDWORD Size);
}

#define GetComputerNameA GetComputerName
