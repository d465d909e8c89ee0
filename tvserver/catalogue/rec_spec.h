// The "RecSpec" line of "QueryRecSpec": the colour standard and, for the
// high, standard and long recording qualities, the MPEG type, multiplex bit
// rate and picture size name.
#pragma once

#include "tvserver/app/server_app.h"

#include <string>

namespace tvserver::catalogue {

struct RecSpecSlot {
  int MpegType = 0;
  int MuxBitrate = 0;
  const char *SizeName = "xx";
};

// A slot worked out from tape quality Quality: only MPEG-1 and MPEG-2
// qualities of a named picture size (D1, HalfD1, SIF) fill it; anything
// else reads 0, 0, "xx".
RecSpecSlot recSpecSlot(int Quality);

// The whole line. The high and long slots are filled only from a quality
// of their own (not one that fell back to the standard quality).
std::string recSpecLine(const RecordingQualities &Q);

} // namespace tvserver::catalogue
