/*
 * Sets up a database client with a window of its own, next to a server that the tests reach over
 * the network. An attempt to connect returns a server number at once; its outcome comes later as a
 * message, which the window procedure puts into one list of notices. connectServer and
 * waitForNotice pump messages and search that list, where notices stay until they are cleared.
 * SetUp registers the client, startWithPassword then starts the server, and TearDown closes the
 * client before it stops the server. The other helpers build local tapes and collect what the
 * client calls return.
 */
#include "tvserver/tests/client/client_fixture.h"

#include "common/secret_digest.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tools/testing/pump.h"
#include "tvserver/tests/client/peer_address.h"

#include <cstdlib>
#include <random>
#include <utility>

namespace tvserver::test {
namespace {

constexpr const char *WindowClass = "TvserverClientTest";
// A client of the database that is no program of the suite in particular.
constexpr DWORD TestClientType = 0;

// The notices this process's window got, in order: code and value. One test
// runs per process, so one list serves.
std::vector<std::pair<DWORD, DWORD>> &notices() {
  static std::vector<std::pair<DWORD, DWORD>> List;
  return List;
}

// Runs only while messages are dispatched, so a test that does not pump sees no new notices.
LRESULT CALLBACK clientWindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == KAVO_MSG_NOTICE_WIDE) {
    // The call unpacks the two message parameters into three values; the second is kept as the
    // code and the third as the value.
    DWORD Out[3] = {};
    KavoEvalBroadcastMessage2(DWORD(W), DWORD(L), Out);
    notices().emplace_back(Out[1], Out[2]);
    return 0;
  }
  return DefWindowProc(Window, Message, W, L);
}

void writeHostFile(const char *Path, const std::string &Bytes) {
  HANDLE F = CreateFile(Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // ASSERT returns from this helper alone, so SetUp goes on after a failure here, though the test
  // is already marked as failed.
  ASSERT_NE(F, INVALID_HANDLE_VALUE) << Path;
  DWORD Written = 0;
  EXPECT_TRUE(WriteFile(F, Bytes.data(), DWORD(Bytes.size()), &Written, nullptr));
  CloseHandle(F);
}

} // namespace

// The standard fixes the output of mt19937, so the same size and seed give the same bytes on every
// run and a test can build its expected data again.
std::vector<uint8_t> randomBytes(size_t Size, unsigned Seed) {
  std::mt19937 Random(Seed);
  std::vector<uint8_t> Bytes(Size);
  for (uint8_t &B : Bytes)
    B = uint8_t(Random());
  return Bytes;
}

KavoDateParts localDateIn(int Seconds) {
  FILETIME Now;
  GetSystemTimeAsFileTime(&Now);
  ULARGE_INTEGER V;
  V.LowPart = Now.dwLowDateTime;
  V.HighPart = Now.dwHighDateTime;
  // A FILETIME counts steps of 100 nanoseconds, 10000000 to the second. The product is signed, so
  // negative seconds work too: added as unsigned, it wraps around and moves the time back.
  V.QuadPart += uint64_t(int64_t(Seconds) * 10000000LL);
  Now.dwLowDateTime = V.LowPart;
  Now.dwHighDateTime = V.HighPart;
  FILETIME Local;
  FileTimeToLocalFileTime(&Now, &Local);
  SYSTEMTIME T;
  FileTimeToSystemTime(&Local, &T);
  KavoDateParts D{};
  D.Year = T.wYear;
  D.Month = uint8_t(T.wMonth);
  D.Day = uint8_t(T.wDay);
  D.Hour = uint8_t(T.wHour);
  D.Minute = uint8_t(T.wMinute);
  D.Second = uint8_t(T.wSecond);
  return D;
}

void ClientServerTest::SetUp() {
  ServerTest::SetUp();
  if (HasFatalFailure())
    return;
  // The list is static and outlives the fixture, so it is emptied before the window can get its
  // first notice.
  notices().clear();
  // Discovery questions go to the loopback network's broadcast address.
  ::setenv("TAVISK_BROADCAST", "127.255.255.255", 1);
  // The server's channel table (reservations name a channel of it).
  ASSERT_TRUE(CreateDirectory("C:\\Vidmora", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  writeHostFile("C:\\Vidmora\\CHANNEL.SDB", "# version: 2\r\n1,3,0,0,5,Five,Channel 5,C5\r\n");

  WNDCLASS Class{};
  Class.lpfnWndProc = clientWindowProc;
  Class.lpszClassName = WindowClass;
  RegisterClass(&Class);
  // A child of HWND_MESSAGE is never shown and exists just to receive messages. The result of
  // RegisterClass is not looked at, as a missing class shows up here as a null window.
  Window = CreateWindowEx(0, WindowClass, "network client", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                          nullptr);
  ASSERT_NE(Window, nullptr);
  SetProp(Window, KAVO_CLIENT_PROPERTY, reinterpret_cast<HANDLE>(1));
  ASSERT_EQ(KavoDBInitialize(Window, TestClientType), 0u);
  // TearDown also runs after a failed SetUp. This flag and the test of Window there undo just the
  // steps that were reached.
  Registered = true;
  setPeerSourceAddress("127.0.0.2");
}

void ClientServerTest::TearDown() {
  if (Registered) {
    // Disconnecting and closing both need the window the client was registered with, so they come
    // before DestroyWindow.
    KavoDisconnectServer(Window, 0);
    KavoDBClose(Window);
  }
  if (Window)
    DestroyWindow(Window);
  setPeerSourceAddress(nullptr);
  stopServer();
  ::unsetenv("TAVISK_BROADCAST");
  ServerTest::TearDown();
}

void ClientServerTest::startWithPassword(bool WithPassword) {
  // The password is set before the server starts. Without one, Key keeps the value it had.
  if (WithPassword)
    Key = setPassword(ServerPassword);
  ASSERT_TRUE(startServer()) << "the server did not listen on port " << port();
}

DWORD ClientServerTest::createLocalTape(const char *Name, const std::vector<uint8_t> &Movie,
                                        const std::vector<uint8_t> &Index, DWORD Cabinet) {
  DWORD ID = 0;
  EXPECT_EQ(KavoCreateTape(Window, &ID, Name, Cabinet, "client tests", 0, 1), 0u) << Name;
  // With neither movie nor index data the tape is never opened and stays as it was created.
  if (!ID || (Movie.empty() && Index.empty()))
    return ID;
  TapeInfo *Tape = nullptr;
  EXPECT_EQ(KavoOpenTape(Window, &Tape, ID, 1), 0u) << Name;
  if (!Tape)
    return ID;
  ULONGLONG Written = 0;
  if (!Movie.empty()) {
    EXPECT_EQ(KavoWriteMovieData(Window, Movie.data(), DWORD(Movie.size()), 0, &Written, Tape), 0u);
  }
  if (!Index.empty()) {
    EXPECT_EQ(KavoWriteIndexInfoData(Window, Index.data(), DWORD(Index.size()), 0, &Written, Tape), 0u);
  }
  EXPECT_EQ(KavoCloseTape(Window, Tape), 0u) << Name;
  return ID;
}

// The calls pass no position that changes, so the place of the next read is kept with the open
// tape: a second call goes on where the first stopped.
std::vector<uint8_t> ClientServerTest::readToEnd(TapeInfo *Tape, bool Index, size_t Chunk, DWORD *Last) {
  std::vector<uint8_t> All, Buffer(Chunk);
  DWORD Result = 0;
  // The limit ends the loop should the reads never return a non-zero result.
  for (int Turn = 0; Turn < 100000; ++Turn) {
    ULONGLONG Got = 0;
    Result = Index ? KavoReadIndexInfoData(Window, Buffer.data(), DWORD(Chunk), 0, &Got, Tape)
                   : KavoReadMovieData(Window, Buffer.data(), DWORD(Chunk), 0, &Got, Tape);
    // The bytes of the last call are kept even if it reports the end. The count is capped at
    // Chunk, so a larger one cannot run past the buffer.
    All.insert(All.end(), Buffer.begin(), Buffer.begin() + std::min<ULONGLONG>(Got, Chunk));
    if (Result != 0)
      break;
  }
  if (Last)
    *Last = Result;
  return All;
}

// Returns the server number, or 0 if no attempt was started. Notice becomes the code of the
// outcome and stays 0 if none arrives within 30 seconds.
uint16_t ClientServerTest::connectServer(const char *Password, DWORD *Notice, const char *Host) {
  uint16_t N = 0;
  *Notice = 0;
  EXPECT_EQ(KavoConnectServer(Window, &N, Host, Password), 0u);
  if (!N)
    return 0;
  tavisk::testing::pumpUntil(30000, [&] {
    // Older notices may still be in the list, so the value must match the number of this attempt.
    for (const auto &[Code, Value] : notices())
      if ((Code == KAVO_BC_SERVER_CONNECTED || Code == KAVO_BC_SERVER_CONNECT_FAILED) && Value == N) {
        *Notice = Code;
        return true;
      }
    return false;
  });
  return N;
}

// Also met by a notice that came before the call; clearNotices first makes it wait for a new one.
bool ClientServerTest::waitForNotice(DWORD Code, DWORD Value, int TimeoutMs) {
  return tavisk::testing::pumpUntil(DWORD(TimeoutMs), [&] {
    for (const auto &[C, V] : notices())
      if (C == Code && V == Value)
        return true;
    return false;
  });
}

void ClientServerTest::clearNotices() {
  // Messages still in the queue are dispatched first, so that their notices are dropped as well
  // and do not turn up in a later wait.
  tavisk::testing::pumpWaiting();
  notices().clear();
}

std::vector<DWORD> ClientServerTest::networkTapes(DWORD Tapelib, DWORD Server, DWORD Mask) {
  std::vector<DWORD> IDs;
  DWORD ID = 0;
  EXPECT_EQ(KavoFirstNetworkTape(Window, &ID, Tapelib, Server, Mask), 0u);
  // The walk ends at ID 0. If a Next call fails and leaves ID as it was, the same ID would repeat,
  // and the limit of 1000 stops that.
  while (ID && IDs.size() < 1000) {
    IDs.push_back(ID);
    // ID goes in by value as the tape to continue from and is overwritten with the next one.
    EXPECT_EQ(KavoNextNetworkTape(Window, &ID, ID, Tapelib, Server, Mask), 0u);
  }
  return IDs;
}

std::vector<DWORD> ClientServerTest::networkTapelibs(DWORD Server) {
  std::vector<DWORD> IDs;
  DWORD ID = 0;
  EXPECT_EQ(KavoFirstNetworkTapelib(Window, &ID, Server), 0u);
  while (ID && IDs.size() < 1000) {
    IDs.push_back(ID);
    EXPECT_EQ(KavoNextNetworkTapelib(Window, &ID, ID, Server), 0u);
  }
  return IDs;
}

std::vector<DWORD> ClientServerTest::networkReserves(DWORD Server) {
  std::vector<DWORD> IDs;
  DWORD ID = 0;
  EXPECT_EQ(KavoFirstNetworkReserve(Window, &ID, nullptr, Server), 0u);
  while (ID && IDs.size() < 1000) {
    IDs.push_back(ID);
    EXPECT_EQ(KavoNextNetworkReserve(Window, &ID, ID, Server), 0u);
  }
  return IDs;
}

// Returns copies, so the caller has no record to free. If the read fails, Result holds the code
// and the other fields keep their defaults.
ClientServerTest::TapeFacts ClientServerTest::tapeFacts(DWORD TapeID) {
  TapeFacts Facts;
  TapeInfo *Info = nullptr;
  Facts.Result = KavoGetTapeInfo(Window, TapeID, &Info);
  if (Facts.Result != 0 || !Info)
    return Facts;
  // A null text becomes an empty one, so a test cannot tell the two apart.
  auto text = [](const char *T) { return T ? std::string(T) : std::string(); };
  Facts.Name = text(Info->Name);
  Facts.Memo = text(Info->Memo);
  Facts.Caption = text(Info->Caption);
  Facts.Password = text(Info->Password);
  Facts.libID = Info->libID;
  Facts.Status = Info->Status;
  Facts.Channel = Info->Channel;
  Facts.MovieSize = Info->MovieSize;
  Facts.IndexInfoSize = Info->IndexInfoSize;
  Facts.RecordDate = Info->RecordDate;
  KavoFreeTape(Window, Info);
  return Facts;
}

} // namespace tvserver::test
