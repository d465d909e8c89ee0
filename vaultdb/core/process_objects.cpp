#include "vaultdb/core/process_objects.h"

namespace vaultdb {

void closeProcessObjectsForTests() {
  // Users of the locks first, the locks last.
  closeNetworkObjectsForTests();
  closeExtPendingForTests();
  closeExtMediaObjectsForTests();
  forgetExtCacheDirectoryForTests();
  closeReserveTableForTests();
  closeReserveObjectsForTests();
  closeSessionObjectsForTests();
  closeTableLocksForTests();
}

} // namespace vaultdb
