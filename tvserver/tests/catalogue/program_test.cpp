// The catalogue verbs through the real program: a client logged in over
// TCP from another address creates, lists and reserves tapes, reads the
// channel table and fetches the installer from its data port.
#include "tvserver/tests/support/server_process.h"

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "vaultdb/vaultdb.h"
#include "tools/setup/setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace tvserver::test {
namespace {

// Drives the running server as its clients do, by sending request lines and checking the reply
// lines. SetUp stores the password and the channel table before it starts the server, and keeps
// the derived key with which logIn opens sessions. The source address given to logIn sets clients
// apart, which the tests of tape ownership and of the installer port rely on. Tape IDs taken from
// one reply are used to build the requests that follow. One test also joins the database directly,
// as a second process beside the server.
class CatalogueProgram : public ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure())
      return;
    Key = setPassword("secret");
    ASSERT_TRUE(CreateDirectory("C:\\Vidmora", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    // Written before the server starts. GetChannel later returns these two rows in the same order,
    // the second one with its number as -2.
    writeFile("C:\\Vidmora\\CHANNEL.SDB", "# version: 2\r\n1,3,0,0,5,Five,Channel 5,C5\r\n"
                                          "2,3,0,101,0,Video 2,Front\r\n");
    ASSERT_TRUE(startServer());
  }
  void TearDown() override {
    // The server has to stop before the base class clears up the environment it runs in.
    stopServer();
    ServerTest::TearDown();
  }
  static void writeFile(const char *Path, const std::string &Bytes) {
    // The file is opened without sharing, so it must be closed again before the server can read
    // it. An existing file is replaced.
    HANDLE F = CreateFile(Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE) << Path;
    DWORD Written = 0;
    ASSERT_TRUE(WriteFile(F, Bytes.data(), DWORD(Bytes.size()), &Written, nullptr));
    CloseHandle(F);
  }
  // A logged-in client from another address of this machine.
  void logIn(CommandClient &Client, const char *From) {
    ASSERT_TRUE(Client.connect(port(), From));
    ASSERT_TRUE(Client.login(Key));
  }
  // "S=... E=..." starting Seconds from now, half an hour long.
  static std::string times(int Seconds) {
    auto at = [](int Offset) {
      FILETIME Now;
      GetSystemTimeAsFileTime(&Now);
      ULARGE_INTEGER V;
      V.LowPart = Now.dwLowDateTime;
      V.HighPart = Now.dwHighDateTime;
      // FILETIME counts in units of 100 ns, so one second is 10,000,000. The sum is made in 64
      // bits because the two halves of a FILETIME would not carry into each other.
      V.QuadPart += uint64_t(Offset) * 10000000ULL;
      Now.dwLowDateTime = V.LowPart;
      Now.dwHighDateTime = V.HighPart;
      FILETIME Local;
      FileTimeToLocalFileTime(&Now, &Local);
      SYSTEMTIME T;
      FileTimeToSystemTime(&Local, &T);
      char Text[64];
      // The fields are in local time and not padded with zeros, for example "2024/3/7,9:5:0".
      std::snprintf(Text, sizeof Text, "%d/%d/%d,%d:%d:%d", T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute,
                    T.wSecond);
      return std::string(Text);
    };
    return "S=" + at(Seconds) + " E=" + at(Seconds + 1800);
  }
  std::string Key;
};

using Reply = std::optional<std::vector<std::string>>;

TEST_F(CatalogueProgram, TapesReservationsAndChannelsOverTheLineProtocol) {
  CommandClient Client;
  logIn(Client, "127.0.0.2");

  Reply Created = Client.request("CreateTape 2 N=Evening news");
  // The size is tested before the first line is touched. "NewTapeID:" has 10 characters, so the ID
  // starts at index 10.
  ASSERT_TRUE(Created && Created->size() == 1u && (*Created)[0].rfind("NewTapeID:", 0) == 0u);
  std::string Tape = (*Created)[0].substr(10);

  Reply Info = Client.request("GetTapeInfo " + Tape);
  ASSERT_TRUE(Info);
  ASSERT_EQ(Info->size(), 35u);
  EXPECT_EQ(Info->front(), "ID:" + Tape);
  EXPECT_EQ((*Info)[1], "Name:Evening news");
  EXPECT_EQ(Info->back(), "Password:");

  Reply Listed = Client.request("GetCTapeList 0 2 0 5");
  ASSERT_TRUE(Listed);
  ASSERT_EQ(Listed->size(), 2u);
  // The blank after the ID is part of the comparison; without it, tape 1 would also match a line
  // for tape 12.
  EXPECT_EQ((*Listed)[0].rfind("tape-list:" + Tape + " ", 0), 0u);
  EXPECT_EQ((*Listed)[1], "tape-list:End");

  // One hour ahead is far enough for the reservation to be accepted; the ownership test uses 60
  // seconds to have one refused.
  Reply Reserved = Client.request("CreateReserve " + Tape + " " + times(3600) + " CH=3,C5");
  ASSERT_TRUE(Reserved);
  ASSERT_EQ(Reserved->size(), 1u);
  EXPECT_EQ((*Reserved)[0].rfind("reserveID:", 0), 0u) << (*Reserved)[0];

  Reply Reservations = Client.request("GetCReserveList");
  ASSERT_TRUE(Reservations);
  ASSERT_EQ(Reservations->size(), 2u) << "two lines per reservation";
  // The request gave no name, so the reservation shows that of its tape.
  EXPECT_EQ(Reservations->back(), "N=Evening news");
  EXPECT_NE((*Reservations)[0].find(",\"C5\" "), std::string::npos) << (*Reservations)[0];

  EXPECT_EQ(Client.request("GetChannel"), Reply(std::vector<std::string>{"CH-DB:5,Five,Channel 5,C5",
                                                                         "CH-DB:-2,Video 2,Front"}));
  EXPECT_EQ(Client.request("GetFunction"), Reply(std::vector<std::string>{"Function: 2783"}));
  EXPECT_EQ(Client.request("GetCFunction"), Reply(std::vector<std::string>{"CFunction: 4"}));
}

// A catalogue walk asks for each tape's information and then its memo; the
// server answers the memo from the information's read while no process has
// written the database since. A memo changed by another process in between
// (this test's own, a database client of the same machine) is the one sent.
TEST_F(CatalogueProgram, MemoAfterTapeInfoShowsAnotherProcesssChange) {
  WNDCLASS Class{};
  Class.lpfnWndProc = DefWindowProc;
  Class.lpszClassName = "CatalogueProgramClient";
  RegisterClass(&Class);
  // A message-only window is enough: it identifies this process as a database client and is never
  // shown.
  HWND Me = CreateWindowEx(0, Class.lpszClassName, "test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(Me, nullptr);
  SetProp(Me, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  ASSERT_EQ(KavoDBInitialize(Me, 0), 0u);
  // Leaves the database before destroying the window it was joined with. As a destructor it also
  // runs when a failed ASSERT ends the test early.
  struct Leave {
    HWND Window;
    ~Leave() {
      KavoDBClose(Window);
      DestroyWindow(Window);
    }
  } Left{Me};

  CommandClient Client;
  logIn(Client, "127.0.0.2");
  Reply Created = Client.request("CreateTape 2 N=Memo walk");
  ASSERT_TRUE(Created && Created->size() == 1u && (*Created)[0].rfind("NewTapeID:", 0) == 0u);
  const std::string Tape = (*Created)[0].substr(10);
  // The line protocol takes the ID as text, the direct database call takes it as a number.
  const DWORD TapeID = DWORD(std::stoul(Tape));
  ASSERT_EQ(Client.request("SetMemo " + Tape + " M=first"), Reply(std::vector<std::string>{"OK"}));

  using Lines = std::vector<std::string>;
  // Asks for the information, optionally changes the memo from this process, then asks for the
  // memo. The change must fall between the two requests, since that is when an answer kept from
  // the first one would be out of date.
  auto memoAfterInfo = [&](const char *ChangeTo) {
    Reply Info = Client.request("GetTapeInfo " + Tape);
    // EXPECT is used because this lambda returns a value, and a failing ASSERT can only return
    // from a void function.
    EXPECT_TRUE(Info && Info->size() == 35u);
    if (ChangeTo) {
      EXPECT_EQ(KavoSetTapeMemo(Me, TapeID, ChangeTo), 0u);
    }
    return Client.request("GetMemo " + Tape);
  };
  EXPECT_EQ(memoAfterInfo(nullptr), Reply(Lines{"first"}));
  EXPECT_EQ(memoAfterInfo("second"), Reply(Lines{"second"})) << "changed by another process in between";
  // Without a new change the memo must stay "second"; the earlier "first" must not come back.
  EXPECT_EQ(memoAfterInfo(nullptr), Reply(Lines{"second"}));
  EXPECT_EQ(memoAfterInfo("third"), Reply(Lines{"third"}));
  // The memo of another tape than the one read last is read afresh.
  Reply Other = Client.request("CreateTape 2 N=Other");
  ASSERT_TRUE(Other && Other->size() == 1u);
  const std::string OtherTape = (*Other)[0].substr(10);
  // Makes the other tape the one read last, so the next memo request names a tape that does not
  // match it.
  ASSERT_TRUE(Client.request("GetTapeInfo " + OtherTape));
  EXPECT_EQ(Client.request("GetMemo " + Tape), Reply(Lines{"third"}));
}

TEST_F(CatalogueProgram, AnotherClientsRefusedReservationLeavesTheTape) {
  CommandClient Owner, Other;
  logIn(Owner, "127.0.0.2");
  logIn(Other, "127.0.0.3");
  Reply Created = Owner.request("CreateTape 2 N=mine");
  ASSERT_TRUE(Created && Created->size() == 1u);
  std::string Tape = (*Created)[0].substr(10);

  // Starts too soon: refused, and the tape is not the other client's to delete.
  Reply Refused = Other.request("CreateReserve " + Tape + " " + times(60) + " CH=5,Five");
  ASSERT_TRUE(Refused);
  // Only the absence of a reservation ID is checked, so the test does not depend on the wording of
  // the refusal.
  for (const std::string &Line : *Refused)
    EXPECT_EQ(Line.rfind("reserveID:", 0), std::string::npos);
  Reply Info = Owner.request("GetTapeInfo " + Tape);
  ASSERT_TRUE(Info);
  EXPECT_EQ(Info->size(), 35u) << "the tape is still there";

  // The owner's own refused request deletes it: it was made for it.
  Owner.request("CreateReserve " + Tape + " " + times(60) + " CH=5,Five");
  Reply Gone = Owner.request("GetTapeInfo " + Tape);
  ASSERT_TRUE(Gone);
  // A missing tape answers with a single error line instead of the 35 lines of an existing one.
  ASSERT_EQ(Gone->size(), 1u);
  EXPECT_EQ((*Gone)[0].rfind("Error (", 0), 0u) << (*Gone)[0];
}

TEST_F(CatalogueProgram, InstallerArrivesWholeOnItsPort) {
  // The fixed seed gives the same bytes in every run. They cover the whole range of values, zero
  // included, so a transfer that treated them as text would be noticed.
  std::string Bytes(100000, '\0');
  std::mt19937 Random(11);
  for (char &B : Bytes)
    B = char(Random());
  writeFile("C:\\Vidmora\\player-setup.exe", Bytes);
  std::string Error;
  // Set while the server is already running, so the path must be looked up after start-up for the
  // offer below to succeed.
  ASSERT_TRUE(tavisk::setup::setRegString(HKEY_LOCAL_MACHINE, tavisk::setup::SuiteKey, "NimbelInstallerPath",
                                          "C:\\Vidmora\\player-setup.exe", &Error))
      << Error;
  CommandClient Client;
  logIn(Client, "127.0.0.2");
  Reply Offer = Client.request("GetNimbelInstaller");
  ASSERT_TRUE(Offer);
  ASSERT_EQ(Offer->size(), 1u);
  unsigned Port = 0;
  long Size = 0;
  ASSERT_EQ(std::sscanf((*Offer)[0].c_str(), "Installer %u %ld", &Port, &Size), 2) << (*Offer)[0];
  EXPECT_EQ(Size, long(Bytes.size()));
  // Only the peer that asked may take the file.
  CommandClient Stranger;
  // The connection itself succeeds; the refusal shows as the server closing it without sending a
  // byte.
  ASSERT_TRUE(Stranger.connect(uint16_t(Port), "127.0.0.3"));
  EXPECT_TRUE(Stranger.closedByServer(5000));
  EXPECT_EQ(Stranger.readBytes(1, 100), "");
  CommandClient Data;
  // Connects after the stranger was turned away, so a refused peer must not use up the offer.
  ASSERT_TRUE(Data.connect(uint16_t(Port), "127.0.0.2"));
  std::string Received;
  // One read may bring only part of the file, so each pass asks for what is still missing. An
  // empty read ends the loop, and the size check below then reports the shortfall.
  while (Received.size() < Bytes.size()) {
    std::string More = Data.readBytes(Bytes.size() - Received.size());
    if (More.empty())
      break;
    Received += More;
  }
  EXPECT_EQ(Received.size(), Bytes.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print 100,000 bytes twice.
  EXPECT_TRUE(Received == Bytes);
}

} // namespace
} // namespace tvserver::test
