/*
 * Holds the explorer's shared flags, made at the first call.
 */
#include "shelfview/app/explorer_flags.h"

namespace shelfview {

ExplorerFlags &explorerFlags() {
  static ExplorerFlags Flags;
  return Flags;
}

} // namespace shelfview
