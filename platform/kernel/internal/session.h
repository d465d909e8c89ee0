// The session this process runs in (session.h), for the named object table.
#pragma once

#include "platform/kernel/types.h"

namespace tavisk::kernel {

// This process's session: the test's choice (testing.h) when one is set,
// else the one it started in.
DWORD currentSession();

} // namespace tavisk::kernel
