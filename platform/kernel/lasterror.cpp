/*
 * Keeps a last error code for each thread and one error mode shared by the whole process.
 */
#include "platform/kernel/errors.h"

#include <atomic>

static thread_local DWORD LastError = 0;

DWORD GetLastError(void) { return LastError; }
void SetLastError(DWORD Code) { LastError = Code; }

static std::atomic<UINT> ErrorMode{0};

UINT SetErrorMode(UINT Mode) { return ErrorMode.exchange(Mode); }
UINT GetErrorMode(void) { return ErrorMode.load(); }
