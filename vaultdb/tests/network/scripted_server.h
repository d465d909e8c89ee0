// The scripted server the network client's tests talk to, shared with the
// network source filter's tests.
#pragma once

#include "common/netline/testing/scripted_server.h"

namespace vaultdb::test {
using netline::test::ScriptedPeer;
using netline::test::ScriptedServer;
} // namespace vaultdb::test
