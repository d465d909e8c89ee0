// Per-connection state of the catalogue verbs: the tape and cabinet
// cursors, the reservation map and the cached list of "GetCTapeList".
// (Stand-in until the catalogue verbs are built.)
#pragma once

namespace tvserver {

class CatalogueState {};

} // namespace tvserver
