#include "vaultdb/core/process_objects.h"

#include <mutex>
#include <vector>

namespace vaultdb {

namespace {

struct Keepers {
  std::mutex Mutex;
  std::vector<void (*)()> Closers;
};

// Never destroyed, like what the keepers keep.
Keepers &keepers() {
  static Keepers *All = new Keepers;
  return *All;
}

} // namespace

void keepsProcessObjects(void (*Close)()) {
  std::lock_guard<std::mutex> Guard(keepers().Mutex);
  keepers().Closers.push_back(Close);
}

void closeProcessObjectsForTests() {
  std::vector<void (*)()> Closers;
  {
    std::lock_guard<std::mutex> Guard(keepers().Mutex);
    Closers = keepers().Closers;
  }
  // Users of the locks were made after the locks: they close first.
  for (auto Close = Closers.rbegin(); Close != Closers.rend(); ++Close)
    (*Close)();
}

} // namespace vaultdb
