// Windows of other processes, as the database sees them through its window
// calls: each can be alive or gone, carry the client property or not, and
// have a queue that accepts posts or is full. Posts are recorded.
#pragma once

#include "vaultdb/core/window_calls.h"

#include <map>
#include <vector>

namespace vaultdb::test {

struct FakeWindow {
  bool Alive = true;
  uintptr_t Property = 1; // the value of "Vidmora 1.0"
  bool QueueFull = false;
};

struct PostedMessage {
  uint32_t Window;
  UINT Message;
  WPARAM W;
  LPARAM L;
};

class FakeWindows {
public:
  FakeWindows();
  ~FakeWindows();
  FakeWindows(const FakeWindows &) = delete;
  FakeWindows &operator=(const FakeWindows &) = delete;

  FakeWindow &operator[](uint32_t Id) { return Windows[Id]; }
  std::map<uint32_t, FakeWindow> Windows;
  std::vector<PostedMessage> Posts;

  // The posts one window received, in order.
  std::vector<PostedMessage> postsTo(uint32_t Id) const;
};

} // namespace vaultdb::test
