// Client registration on the table bytes: adding, removing, purging and
// walking the clients, checked against hand-written table contents.
#include "support/table_fixture.h"

#include "vaultdb/core/client_format.h"

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

// Stops before the count line, so header() can add a count and the test of a header without that
// key can pad this text as it is.
const std::string HeaderText = "# VAULTDBClient\r\n"
                               "# This file is used for Vidmora.\r\n"
                               "# You CANNOT edit/remove/rename/move this file.\r\n"
                               "FileVersion: 01.00.00.990402\r\n";

std::string header(const char *Count) {
  std::string Text = HeaderText + "CurrentNumClient:" + Count + "\r\n";
  // 4094 bytes plus CR LF make 4096, the offset of the first client line. The padding shrinks as
  // the count gets longer, so "2" and "12" give headers of equal size.
  return Text + std::string(4094 - Text.size(), ' ') + "\r\n";
}

// A blank line has 46 + 2 = 48 bytes, the same as a client line. Two clients followed by blanks(8)
// therefore fill the ten lines of a new table.
std::string blanks(int Lines) {
  std::string Result;
  for (int I = 0; I < Lines; ++I)
    Result += std::string(46, ' ') + "\r\n";
  return Result;
}

using ClientTable = TableTest;

TEST_F(ClientTable, TwoClientsOfDifferentTypesMatchTheHandWrittenTable) {
  ASSERT_EQ(add(8192, KAVO_CLIENT_VIEWER), 0u);
  ASSERT_EQ(add(4100, KAVO_CLIENT_EXPLORER), 0u);
  std::string Expected = header("2") +
                         // window 4100 registered before 8192 in handle order, whatever the call order
                         "0000004100:0000004100:    0:20030804090507000:\r\n"
                         "0000008192:0000008192:    1:20030804090507000:\r\n" +
                         blanks(8);
  EXPECT_EQ(table(), Expected);
}

TEST_F(ClientTable, RefusedRegistrationsLeaveTheTableAlone) {
  ASSERT_EQ(add(100, 4), 0u);
  const std::string Before = table();
  // These windows go straight into the fixture's map without being registered, so each refusal
  // below comes from the window's state or the requested type.
  Windows[200] = FakeWindow{};
  Windows[201] = FakeWindow{};
  Windows[201].Property = 2;
  Windows[202] = FakeWindow{};
  Windows[202].Property = 0;
  Windows[203] = FakeWindow{};
  Windows[203].Alive = false;
  struct Case {
    const char *What;
    uint32_t Window;
    DWORD Type;
    DWORD Result;
  } Cases[] = {
      {"type 13", 200, 13, KAVO_E_CLIENT_TYPE},
      {"property 2", 201, 0, KAVO_E_CLIENT_TYPE},
      {"no property", 202, 0, KAVO_E_CLIENT_TYPE},
      {"window gone", 203, 0, KAVO_E_CLIENT_NO_WINDOW},
      {"registered already", 100, 4, KAVO_E_CLIENT_EXISTS},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(_KavoAddClient(windowFromId(C.Window), windowFromId(C.Window), C.Type), C.Result) << C.What;
    // Comparing all the bytes also covers the count in the header, which a refused call must not
    // raise.
    EXPECT_EQ(table(), Before) << C.What;
  }
  // The table is never created by a registration.
  Store.Files.erase(ClientTablePath);
  EXPECT_EQ(add(300, 0), uint32_t(KAVO_E_FILE_OPEN));
  // The failed open must not leave an empty file behind either.
  EXPECT_EQ(Store.Files.count(ClientTablePath), 0u);
}

TEST_F(ClientTable, GrowsPastTenLinesAndNeverShrinks) {
  for (uint32_t Id = 1; Id <= 12; ++Id)
    ASSERT_EQ(add(Id * 4, 0), 0u);
  // Twelve clients need two lines more than a new table has: 4096 + 12 * 48 = 4672 bytes.
  EXPECT_EQ(table().size(), 4096u + 12 * 48);
  EXPECT_EQ(table().substr(0, 4096), header("12"));
  for (uint32_t Id = 1; Id <= 12; ++Id)
    ASSERT_EQ(_KavoRemoveClient(windowFromId(Id * 4)), 0u);
  // Removal blanks the lines but keeps them, so twelve remain, not ten.
  EXPECT_EQ(table(), header("0") + blanks(12));
  EXPECT_EQ(_KavoRemoveClient(windowFromId(4)), uint32_t(KAVO_E_CLIENT_NO_WINDOW));
}

TEST_F(ClientTable, BlankLineInTheMiddleIsSkippedAndClosedUp) {
  // The count is 2 but the records span three lines. A reader that stopped after two lines would
  // lose window 30.
  table() = header("2") + clientLine(10, 0) + blanks(1) + clientLine(30, 1) + blanks(7);
  ASSERT_EQ(add(20, 3), 0u);
  // Window 20 sorts between 10 and 30, and the gap is used up, so the table still has ten lines.
  EXPECT_EQ(table(), header("3") + clientLine(10, 0) + clientLine(20, 3) + clientLine(30, 1) + blanks(7));
}

TEST_F(ClientTable, HeaderWithoutCountKeyIsLeftAlone) {
  // Padded to the same 4096 bytes as a normal header, because the client lines are found by that
  // offset.
  std::string Odd = HeaderText + std::string(4094 - HeaderText.size(), ' ') + "\r\n";
  table() = Odd + blanks(10);
  ASSERT_EQ(add(10, 0), 0u);
  EXPECT_EQ(table(), Odd + clientLine(10, 0) + blanks(9));
}

// Windows of every family, some dead: what a purge by a caller of each
// family removes.
TEST_F(ClientTable, PurgeRemovesOnlyDeadClientsOfTheCallersFamily) {
  struct Client {
    uint32_t Window;
    DWORD Type;
    bool Alive;
    uintptr_t Property;
  } Clients[] = {
      {10, 0, true, 1},  {20, 0, false, 1}, {30, 11, false, 1}, {40, 12, false, 1},
      {50, 4, true, 0},  {60, 11, true, 1}, {70, 12, false, 1}, {80, 9, false, 1},
  };
  struct Case {
    // Types 11 and 12 each form a family of their own; the other types used here (0, 4 and 9)
    // count as one, so a caller of type 0 also removes window 80 of type 9.
    DWORD CallerType;
    std::vector<uint32_t> Remaining;
  } Cases[] = {
      {0, {10, 30, 40, 60, 70}},      // 20, 50 (no property) and 80 go; 11 and 12 stay
      {11, {10, 20, 40, 50, 60, 70, 80}}, // only the dead type-11 record goes
      {12, {10, 20, 30, 50, 60, 80}},     // only the dead type-12 records go
  };
  for (const Case &C : Cases) {
    // Each case starts from a new table. Survivors of the case before, such as window 10, would
    // make add() fail as registered already.
    ASSERT_EQ(KavoCreateClientDataFile(), 0u);
    for (const Client &Each : Clients) {
      // Registration refuses a dead window or one without the property, so the window is
      // registered first and put into its final state afterwards.
      ASSERT_EQ(add(Each.Window, Each.Type), 0u);
      Windows[Each.Window].Alive = Each.Alive;
      Windows[Each.Window].Property = Each.Property;
    }
    // The caller is not in the table, so the purge has no record of its own to drop and the result
    // depends on the listed clients alone.
    Windows[999] = FakeWindow{};
    ASSERT_EQ(_KavoPurgeClientTable(windowFromId(999), C.CallerType), 0u);
    std::vector<uint32_t> Remaining;
    for (const KavoClientRecord &Record : records())
      Remaining.push_back(Record.ClientWindow);
    EXPECT_EQ(Remaining, C.Remaining) << "caller type " << C.CallerType;
  }
}

TEST_F(ClientTable, PurgeRemovesTheCallersOwnStaleRecordSoItCanRegisterAgain) {
  ASSERT_EQ(add(10, 1), 0u);
  ASSERT_EQ(add(20, 0), 0u);
  // Window 10 is still alive, yet its record goes because it is the caller. Without that, the next
  // call would return KAVO_E_CLIENT_EXISTS. Window 20, alive and not the caller, stays.
  ASSERT_EQ(_KavoPurgeClientTable(windowFromId(10), 1), 0u);
  ASSERT_EQ(_KavoAddClient(windowFromId(10), windowFromId(10), 1), 0u);
  EXPECT_EQ(table(), header("2") + clientLine(10, 1) + clientLine(20, 0) + blanks(8));
}

TEST_F(ClientTable, PurgeCreatesAMissingTable) {
  Store.Files.erase(ClientTablePath);
  Windows[5] = FakeWindow{};
  ASSERT_EQ(_KavoPurgeClientTable(windowFromId(5), 0), 0u);
  // The purge creates the table but does not register its caller, so no record appears.
  EXPECT_EQ(table(), newClientTable());
}

TEST_F(ClientTable, WalkOrdersHandlesAsSignedNumbers) {
  ASSERT_EQ(add(300, 0), 0u);
  ASSERT_EQ(add(100, 0), 0u);
  ASSERT_EQ(add(0xFFFFFFF0u, 0), 0u); // -16 as a signed 32-bit number: first
  // A handle whose signed value needs eleven characters cannot be stored.
  EXPECT_EQ(add(0x80000010u, 0), uint32_t(KAVO_E_CLIENT_NO_WINDOW));
  // The sign counts towards the ten columns: -16 becomes "-000000016", while 0x80000010 is
  // -2147483632 and needs eleven.
  EXPECT_EQ(table().substr(4096, 48), "-000000016:-000000016:    0:20030804090507000:\r\n");
  HWND Next = nullptr;
  ASSERT_EQ(KavoFirstClient(nullptr, &Next), 0u);
  EXPECT_EQ(windowId(Next), 0xFFFFFFF0u);
  struct Case {
    // Current need not be registered: the walk returns the lowest handle above it in signed order,
    // so 150 leads to 300 and 0 skips -16 and leads to 100. A Next of 0 is a null handle, returned
    // with success at the end of the list.
    uint32_t Current, Next;
  } Cases[] = {{0xFFFFFFF0u, 100}, {0x80000010u, 0xFFFFFFF0u}, {100, 300}, {150, 300}, {0, 100}, {300, 0},
               {5000, 0}};
  for (const Case &C : Cases) {
    ASSERT_EQ(KavoNextClient(nullptr, &Next, windowFromId(C.Current)), 0u);
    EXPECT_EQ(windowId(Next), C.Next) << "after " << C.Current;
  }
  EXPECT_EQ(KavoFirstClient(nullptr, nullptr), uint32_t(KAVO_E_MISSING));
  Store.Files.erase(ClientTablePath);
  EXPECT_EQ(KavoFirstClient(nullptr, &Next), uint32_t(KAVO_E_FILE_OPEN));
}

TEST_F(ClientTable, LivenessTestLooksAtTheListAsItStands) {
  ASSERT_EQ(add(10, 4), 0u);
  int Flag = -1;
  EXPECT_EQ(_KavoIsClientWindow(windowFromId(10), &Flag), 0u);
  EXPECT_EQ(Flag, 1);
  Windows[11] = FakeWindow{};
  // A living window that is not registered is no error: the call succeeds and only the flag says
  // no.
  EXPECT_EQ(_KavoIsClientWindow(windowFromId(11), &Flag), 0u);
  EXPECT_EQ(Flag, 0);
  Windows[10].Property = 0;
  EXPECT_EQ(_KavoIsClientWindow(windowFromId(10), &Flag), uint32_t(KAVO_E_CLIENT_TYPE));
  EXPECT_EQ(Flag, 0);
  // The property is still 0 here, so the changed result shows that a dead window is reported ahead
  // of a missing property.
  Windows[10].Alive = false;
  EXPECT_EQ(_KavoIsClientWindow(windowFromId(10), &Flag), uint32_t(KAVO_E_CLIENT_NO_WINDOW));
  // A record with a type outside 0 to 12, written by someone else.
  table() = header("1") + clientLine(12, 40) + blanks(9);
  Windows[12] = FakeWindow{};
  // Loading accepts the record with type 40; the type is refused only when the window is asked
  // about.
  ASSERT_EQ(_KavoLoadClientTable(nullptr, nullptr), 0u);
  EXPECT_EQ(_KavoIsClientWindow(windowFromId(12), &Flag), uint32_t(KAVO_E_CLIENT_TYPE));
}

} // namespace
