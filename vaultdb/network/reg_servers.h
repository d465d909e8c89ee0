// The registered servers: the hosts a user connected to, with their server
// keys and whether to connect them at database open; at most 20, the most
// recently stored first, shared by every process through a named mapping.
#pragma once

#include "platform/kernel/types.h"

// Connects every registered server marked for automatic connection (at most
// ten), as the first client's database open does.
void _KavoConnectRegisteredServers(HWND Window);
