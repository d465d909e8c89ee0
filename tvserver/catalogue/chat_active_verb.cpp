// "ChatActive": the client takes part in chat. Kept apart from the other
// information verbs because it is the one that reaches the listener's
// shared window lists.
#include "tvserver/protocol/server_connections.h"
#include "tvserver/verbs.h"

namespace tvserver {

void verbChatActive(Connection &C, const char *) {
  addChatWindow(C.databaseClient());
  C.sendLine("ChatActive");
}

} // namespace tvserver
