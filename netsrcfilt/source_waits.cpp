#include "netsrcfilt/source_waits.h"

#include "common/netline/net_settings.h"

namespace netsrc {

SourceWaits &sourceWaits() {
  // The silence stays as it is: it is how long a quiet socket counts as
  // drained, which a scale would shorten below what a loaded loopback needs.
  static SourceWaits Waits{netTime(10000), netTime(10000), 100, netTime(1000)};
  return Waits;
}

} // namespace netsrc
