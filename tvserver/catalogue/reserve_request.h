// The arguments of "CreateReserve" and "CreateReserve2".
#pragma once

#include <string>

namespace tvserver::catalogue {

struct ReserveRequest {
  int TapeID = 0;
  int Start[6] = {}; // year, month, day, hour, minute, second
  int End[6] = {};
  int Repeat = 0;    // "RP=": bits 0-6 the days of the week
  int Channel = 0;
  bool HasCaption = false;
  std::string Caption; // at most 256 bytes
};

// "%d S=%d/%d/%d,%d:%d:%d E=%d/%d/%d,%d:%d:%d [RP=%d ]CH=%d,caption"; the
// caption may be missing. False when another number of values parses or a
// date value does not fit its field.
bool parseReserveRequest(const char *Args, bool WithRepeat, ReserveRequest *R);

} // namespace tvserver::catalogue
