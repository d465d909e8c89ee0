// The encode parameter set the filter hands psmux: a PsmuxSetup with one
// video record (and its thumbnail descriptor) and one audio record, their
// defaults, and the copy of value words between two such sets.
#pragma once

#include "codec/psmux/psmux.h"

namespace encmux {

// Allocates the sub-records into a zeroed Setup and writes the defaults;
// false when out of memory (nothing is left allocated).
bool initEncParams(PsmuxSetup &Setup);
void exitEncParams(PsmuxSetup &Setup);
void writeDefaults(PsmuxSetup &Setup);
// Every value word of From's records into To's; pointers stay. Records
// missing on either side are skipped.
void copyValueWords(const PsmuxSetup &From, PsmuxSetup &To);

// The filter's own set, which psmux keeps by pointer during a run.
class OwnedEncParams {
public:
  OwnedEncParams();
  ~OwnedEncParams() = default;
  OwnedEncParams(const OwnedEncParams &) = delete;
  OwnedEncParams &operator=(const OwnedEncParams &) = delete;

  PsmuxSetup &setup() { return Setup; }
  PsmuxVideoParam &video() { return Video; }
  PsmuxAudioParam &audio() { return Audio; }

private:
  PsmuxThumbDesc Thumb{};
  PsmuxVideoParam Video{};
  PsmuxAudioParam Audio{};
  PsmuxVideoParam *VideoList[1] = {&Video};
  PsmuxAudioParam *AudioList[1] = {&Audio};
  PsmuxSetup Setup{};
};

} // namespace encmux
