/*
 * Brings each test to the same start: a fixed clock in UTC, database paths under C:\DB and a newly
 * created client table. Tests then register fake windows, move the clock and read the table back
 * as records or raw lines.
 */
#include "table_fixture.h"

#include "vaultdb/core/client_format.h"

#include "platform/kernel/testing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vaultdb::test {

static int64_t fixtureFileTime() {
  using namespace std::chrono;
  sys_seconds At = sys_days{year{2003} / 8 / 4} + hours{9} + minutes{5} + seconds{7};
  // File times count units of 100 ns, 10000000 to the second, from an earlier epoch than Unix
  // time.
  return int64_t(At.time_since_epoch().count()) * 10000000 + tavisk::kernel::FileTimeUnixEpoch;
}

void TableTest::SetUp() {
  setenv("TZ", "UTC", 1);
  tzset();
  Clock = fixtureFileTime();
  tavisk::kernel::setTestClockFixed(Clock);
  resetDbPathsForTests();
  _KavoClearClientList();
  ASSERT_EQ(_KavoBuildDbPaths("C:\\DB"), 0u);
  ASSERT_EQ(KavoCreateClientDataFile(), 0u);
}

void TableTest::TearDown() { tavisk::kernel::clearTestClock(); }

void TableTest::advance(int Seconds) {
  Clock += int64_t(Seconds) * 10000000;
  tavisk::kernel::setTestClockFixed(Clock);
}

DWORD TableTest::add(uint32_t Id, DWORD Type) {
  // A fresh FakeWindow replaces the old one, so an ID whose window was gone is alive again.
  Windows[Id] = FakeWindow{};
  return _KavoAddClient(windowFromId(Id), windowFromId(Id), Type);
}

std::vector<KavoClientRecord> TableTest::records() {
  std::string Bytes = table();
  // Without this test, substr would throw on a table shorter than its header.
  if (Bytes.size() < ClientHeaderSize)
    return {};
  return decodeClientRecords(std::string_view(Bytes).substr(ClientHeaderSize));
}

std::string clientLine(uint32_t Window, uint32_t Type) {
  char Line[64];
  // The window stands twice because add() passes the same one for both handles.
  std::snprintf(Line, sizeof(Line), "%010u:%010u:%5u:20030804090507000:\r\n", Window, Window, Type);
  return Line;
}

} // namespace vaultdb::test
