/*
 * Gives each transfer test a database and a server connection, and the helpers to make tapes, open
 * them and wait for their data ports. Database calls and looks at the open tapes go through
 * Server->run, on the connection's thread, while the test thread waits for the results. A typical
 * test calls makeTape, then open, connects a DataClient to a returned port, and calls
 * waitConnected before it asks for data. Server must exist before any helper runs and is destroyed
 * before the machine root.
 */
#include "transfer_fixture.h"

#include "platform/kernel/kernel.h"
#include "platform/net/async_socket.h"
#include "tvserver/transfer/data_ports.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstring>

namespace tvserver::transfertest {

void TransferTest::SetUp() {
  TempMachineRoot::SetUp();
  // A fatal failure in the base SetUp returns from that function but not from this one, so it has
  // to be asked for here.
  if (HasFatalFailure())
    return;
  ASSERT_TRUE(AfxSocketInit());
  Server = std::make_unique<ConnectionThread>();
  ASSERT_TRUE(Server->registered()) << "the connection's window is no database client";
}

void TransferTest::TearDown() {
  // Goes first because the connection still uses the database kept under the machine root.
  Server.reset();
  TempMachineRoot::TearDown();
}

unsigned TransferTest::makeTape(const std::string &Name, const std::vector<uint8_t> &Movie,
                                const std::vector<uint8_t> &Index) {
  unsigned Id = 0;
  // An ASSERT in here leaves the lambda, not makeTape. When the tape cannot be created the
  // returned ID is 0; when a later step fails, the ID of the created tape is still returned.
  Server->run([&] {
    HWND Window = Server->window();
    DWORD TapeID = 0;
    ASSERT_EQ(KavoCreateTape(Window, &TapeID, Name.c_str(), 1, "tests", 0, 1), 0u) << Name;
    Id = TapeID;
    if (Movie.empty() && Index.empty())
      return; // a new tape, as an upload or a recording finds it
    TapeInfo *Tape = nullptr;
    ASSERT_EQ(KavoOpenTape(Window, &Tape, TapeID, 1), 0u);
    ULONGLONG Written = 0;
    if (!Movie.empty()) {
      EXPECT_EQ(KavoWriteMovieData(Window, Movie.data(), DWORD(Movie.size()), 0, &Written, Tape), 0u);
    }
    if (!Index.empty()) {
      EXPECT_EQ(KavoWriteIndexInfoData(Window, Index.data(), DWORD(Index.size()), 0, &Written, Tape), 0u);
    }
    EXPECT_EQ(KavoCloseTape(Window, Tape), 0u);
  });
  return Id;
}

TransferTest::Opened TransferTest::open(unsigned TapeID, bool Write) {
  std::string Reply = line(Write ? verbWriteOpenTape : verbReadOpenTape, " " + std::to_string(TapeID));
  Opened O;
  if (std::sscanf(Reply.c_str(), Write ? "WriteOpen:%d %u %u" : "ReadOpen:%d %u %u", &O.Handle, &O.MoviePort,
                  &O.IndexPort) != 3) {
    ADD_FAILURE() << "open " << TapeID << ": " << Reply;
    return Opened{};
  }
  return O;
}

bool TransferTest::waitConnected(int Handle, bool Movie, bool Index, unsigned TimeoutMs) {
  ULONGLONG Start = GetTickCount64();
  for (;;) {
    bool Done = false;
    // The ports change on the connection thread, so they are looked at there. An unknown handle
    // leaves Done false and is asked for again until the time is up.
    Server->run([&] {
      OpenTape *Tape = Server->connection().transfer().find(Handle);
      if (!Tape)
        return;
      auto ready = [](auto &Port) { return Port && Port->connected(); };
      bool MovieReady = ready(Tape->ReadMovie) || ready(Tape->WriteMovie);
      bool IndexReady = ready(Tape->ReadIndex) || ready(Tape->WriteIndex);
      // A port that was not asked for counts as ready: with Movie false and Index true, the index
      // port alone decides.
      Done = (!Movie || MovieReady) && (!Index || IndexReady);
    });
    if (Done)
      return true;
    if (GetTickCount64() - Start > TimeoutMs)
      return false;
    // Sleeps outside run, which leaves the connection thread free to handle the notifications this
    // loop is waiting for.
    Sleep(5);
  }
}

} // namespace tvserver::transfertest
