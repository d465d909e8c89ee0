// The database's network client against the real server: one machine root
// holds the server's database, the test process is a client of that
// database (a window registered with KavoDBInitialize, which also opens the
// network caches) and reaches the server only through the library's network
// exports, as a client on another computer would. Its TCP connections leave
// from 127.0.0.2 (peer_address.h), so the server asks for the login token.
//
// Data the server should hold is made through the local exports of the same
// database before or while the server runs; what the client changes on the
// server is checked there through the same local exports.
#pragma once

#include "tvserver/tests/support/server_process.h"

#include "vaultdb/vaultdb.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tvserver::test {

inline constexpr const char *ServerPassword = "client secret";

// A tape ID of server N (the server number in the upper 16 bits).
inline DWORD onServer(uint16_t N, DWORD LocalID) { return (DWORD(N) << 16) | (LocalID & 0xFFFF); }

std::vector<uint8_t> randomBytes(size_t Size, unsigned Seed);

// The local time Seconds from now, as a database date.
KavoDateParts localDateIn(int Seconds);

class ClientServerTest : public ServerTest {
protected:
  void SetUp() override;
  void TearDown() override;

  HWND window() const { return Window; }

  // Local tapes of the server's database, written through the local exports:
  // a movie tape of Cabinet (1: the default cabinet) with the data given.
  DWORD createLocalTape(const char *Name, const std::vector<uint8_t> &Movie = {},
                        const std::vector<uint8_t> &Index = {}, DWORD Cabinet = 1);
  // Everything of one stream of an open tape (movie or index), read in
  // pieces of Chunk bytes until the end of data; *Last is the last result.
  std::vector<uint8_t> readToEnd(TapeInfo *Tape, bool Index, size_t Chunk, DWORD *Last = nullptr);

  // Starts the server (with the password unless told otherwise).
  void startWithPassword(bool WithPassword = true);
  // KavoConnectServer, then waits for the notice that ends the connection
  // attempt; *Notice receives it (45 connected, 46 failed; 0 none in time).
  uint16_t connectServer(const char *Password, DWORD *Notice, const char *Host = "127.0.0.1");
  // Runs this thread's message loop until the notice Code with Value came
  // (since the last clearNotices), at most TimeoutMs.
  bool waitForNotice(DWORD Code, DWORD Value, int TimeoutMs = 30000);
  void clearNotices();

  // The catalogue walks of the server caches.
  std::vector<DWORD> networkTapes(DWORD Tapelib = 0, DWORD Server = 0, DWORD Mask = 0);
  std::vector<DWORD> networkTapelibs(DWORD Server = 0);
  std::vector<DWORD> networkReserves(DWORD Server = 0);

  // KavoGetTapeInfo into a record owned by the test (empty name when it
  // failed; *Result receives the code).
  struct TapeFacts {
    DWORD Result = 0;
    std::string Name, Memo, Caption, Password;
    DWORD libID = 0, Status = 0;
    uint16_t Channel = 0;
    int64_t MovieSize = 0, IndexInfoSize = 0;
    KavoDateParts RecordDate{};
  };
  TapeFacts tapeFacts(DWORD TapeID);

  std::string Key; // the server key of ServerPassword

private:
  HWND Window = nullptr;
  bool Registered = false;
};

} // namespace tvserver::test
