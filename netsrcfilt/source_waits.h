// The waits of the network sources, in one record so that tests can shorten
// them. Replies and data that must come give up after ReplyMs and DataMs;
// every receive waits at most SilenceMs, so that the loops that poll notice
// their stop flags, and a drain ends after that much silence.
#pragma once

#include "platform/kernel/types.h"

namespace netsrc {

struct SourceWaits {
  DWORD ReplyMs;   // a verb's reply
  DWORD DataMs;    // a chunk of a recording, a live read, the live clock
  DWORD SilenceMs; // one receive; the quiet that ends a drain
  DWORD SendMs;    // one command line
};

// The process's record, first filled from the network client's time scale
// (TAVISK_NET_TIME_SCALE); tests may change it before a source opens.
SourceWaits &sourceWaits();

} // namespace netsrc
