// The tape-list lines shared by "GetTapeList", "GetTapeList2" and
// "GetCTapeList", their status and quality letters, and the walks over the
// database's cabinets, tapes and reservations that the list verbs share.
#pragma once

#include "tvserver/connection.h"
#include "vaultdb/vaultdb.h"

#include <cstdint>
#include <string>

namespace tvserver::catalogue {

// The three forms of a tape-list line.
enum class TapeListForm { Plain = 0, Dated = 1, DatedWithQuality = 2 };

// What the status letter is decided from.
struct StatusInputs {
  uint32_t Type = 0;
  bool HasPassword = false;
  bool Reserved = false; // the tape is in the connection's reservation map
  uint32_t Status = 0;
  uint32_t IsNeverRead = 0;
};

// The status letter of a tape. Each rule overrides the earlier ones: the
// tape type, a password ('P'), a timer recording ('R'), the recording state
// ('*', 'I', 'E'); with NeverReadRule a plain 'N' still unread becomes 'n'.
char statusLetter(const StatusInputs &In, bool NeverReadRule);

// The quality letter of a model quality (QualtabTQtoMQ): 'L', 'S', 'H', '?'.
char qualityLetter(int ModelQuality);
// The same from a tape quality code.
char qualityLetterOfTape(uint32_t Quality);

// The tape-list line of TapeID, read afresh ("tape-list:%d NotExist" when
// its record cannot be read). *Letter receives the status letter ('\0' for
// a missing record) when not null.
std::string tapeListLine(Connection &C, uint32_t TapeID, TapeListForm Form, char *Letter = nullptr);

// Empties and refills the connection's reservation map from the database.
void rebuildReservationMap(Connection &C);

} // namespace tvserver::catalogue
