#include "tvserver/transfer/open_handles.h"

namespace tvserver {

OpenHandleTable &OpenHandleTable::instance() {
  // Never destroyed: connection threads may still release handles while the
  // program exits.
  static OpenHandleTable *Table = new OpenHandleTable;
  return *Table;
}

int OpenHandleTable::allocate() {
  std::lock_guard<std::mutex> Guard(Lock);
  int Handle = 1;
  for (int Taken : Used) { // ascending: the first gap is the smallest free number
    if (Taken != Handle)
      break;
    ++Handle;
  }
  Used.insert(Handle);
  return Handle;
}

void OpenHandleTable::release(int Handle) {
  std::lock_guard<std::mutex> Guard(Lock);
  Used.erase(Handle);
}

bool OpenHandleTable::inUse(int Handle) const {
  std::lock_guard<std::mutex> Guard(Lock);
  return Used.count(Handle) != 0;
}

} // namespace tvserver
