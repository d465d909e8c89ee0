// Security attributes that give everyone the same rights on a new object, so
// the suite's programs of every user and session can open what one of them
// made (a named mutex, a table file).
#pragma once

#include "platform/kernel/kernel.h"

#include <vector>

class EveryoneAccess {
public:
  // Rights is the access mask everyone gets (MUTEX_ALL_ACCESS, 0x1F01FF for
  // a file's every right).
  explicit EveryoneAccess(DWORD Rights);
  ~EveryoneAccess();
  EveryoneAccess(const EveryoneAccess &) = delete;
  EveryoneAccess &operator=(const EveryoneAccess &) = delete;

  bool ready() const { return Ready; }
  // Null when the descriptor could not be built.
  LPSECURITY_ATTRIBUTES attributes() { return Ready ? &Attributes : nullptr; }

private:
  PSID Everyone = nullptr;        // the world identifier, freed with the object
  std::vector<unsigned char> Acl; // the one-entry access list the descriptor points to
  SECURITY_DESCRIPTOR Descriptor{};
  SECURITY_ATTRIBUTES Attributes{};
  bool Ready = false;
};
