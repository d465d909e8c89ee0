/*
 * Counts logged-in connections per address in one process-wide map behind a mutex, creating an
 * entry at the first login and erasing it at the last close, so presence alone means logged in.
 */
#include "tvserver/protocol/logged_in_addresses.h"

#include <map>
#include <mutex>

namespace tvserver {

namespace {

struct AddressTable {
  std::mutex Lock;
  std::map<uint32_t, int> Counts; // entries with a count of at least 1 only
};

AddressTable &addressTable() {
  static AddressTable *Table = new AddressTable; // connection threads may outlive statics
  return *Table;
}

} // namespace

bool addressLoggedIn(uint32_t Address) {
  AddressTable &T = addressTable();
  std::lock_guard<std::mutex> Guard(T.Lock);
  return T.Counts.contains(Address);
}

int addLoggedInConnection(uint32_t Address) {
  AddressTable &T = addressTable();
  std::lock_guard<std::mutex> Guard(T.Lock);
  // A missing entry starts at 0, so the first login yields 1.
  return ++T.Counts[Address];
}

bool removeLoggedInConnection(uint32_t Address) {
  AddressTable &T = addressTable();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.Counts.find(Address);
  if (It == T.Counts.end())
    return false;
  // With two connections the first close leaves 1 and returns false; the second reaches 0 and
  // erases the entry.
  if (--It->second > 0)
    return false;
  T.Counts.erase(It);
  return true;
}

} // namespace tvserver
