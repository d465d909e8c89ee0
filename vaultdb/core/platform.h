// The one place where vaultdb reaches the platform: the kernel family (files,
// named objects, time, registry) and the user family (windows and messages).
#pragma once

#include "platform/kernel/filetime.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/utf8.h"
#include "platform/user/user.h"
