// The open-connection count's two writers: the per-client window object's
// constructor and destructor (server_connections.h has the reader).
#pragma once

namespace tvserver {

void openConnectionAdded();
// Never goes below 0.
void openConnectionRemoved();

} // namespace tvserver
