#include "platform/kernel/errors.h"

static thread_local DWORD LastError = 0;

DWORD GetLastError(void) { return LastError; }
void SetLastError(DWORD Code) { LastError = Code; }
