// The real server under peers that make it log a great deal: however many
// log lines come in, it keeps accepting connections, and a quit asked of
// its window still ends it with the log file written.
#include "server_process.h"
#include "tvserver/tests/support/command_client.h"

#include "common/secret_digest.h"
#include "tools/testing/sanitizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tvserver::test {
namespace {

constexpr DWORD StartMs = 20000;
constexpr DWORD EndMs = 20000;
constexpr int FloodLines = 20000;
// The ticks of 1/100 s the main thread may use in one second of a flood:
// taking a batch of the newest lines into the window's list, at most every
// 100 ms. A main thread kept adding lines would use all 100.
constexpr long MainThreadBudget = 25 * tavisk::testing::SanitizerSlowdown;
static_assert(MainThreadBudget < 100, "the budget must still tell a busy main thread");

// The processor time a process's main thread has used so far, in ticks of
// 1/100 s.
long mainThreadTicks(DWORD Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/task/" + std::to_string(Pid) + "/stat");
  std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
  size_t Close = Text.rfind(')');
  if (Close == std::string::npos)
    return -1;
  std::istringstream Fields(Text.substr(Close + 2));
  std::string Skip;
  for (int I = 0; I < 11; ++I) // state ... cmajflt: fields 3 to 13
    Fields >> Skip;
  long User = 0, System = 0;
  Fields >> User >> System;
  return User + System;
}

class ServerFlood : public ServerMachine {
protected:
  // A peer sends FloodLines copies of Line, each of which leaves a log line;
  // then another peer must be served and the window must take its quit.
  // The log file's lines, the newest up to the limit, go to *Log.
  void floodThenCheck(DWORD MessageLevel, bool LogsIn, const std::string &Line, int Lines = FloodLines,
                      bool ReadsReplies = true, std::vector<std::string> *Log = nullptr) {
    const std::string Key = tavisk::deriveServerKey("secret");
    setProgramText("PassWord", Key);
    setProfileNumber("MessageLevel", MessageLevel);
    HANDLE Server = start("-hide");
    HWND Window = waitForServerWindow(StartMs);
    ASSERT_NE(Window, nullptr);

    CommandClient Flood;
    ASSERT_TRUE(Flood.connect(uint16_t(port()), "127.0.0.2"));
    if (LogsIn) {
      ASSERT_TRUE(Flood.login(Key));
    }
    std::string Batch;
    for (int I = 0; I < Lines; ++I)
      Batch.append(Line).append("\r\n");
    ASSERT_TRUE(Flood.sendRaw(Batch));
    // The flood's replies (if any) are read until a second passes without
    // any, so the peer is never closed for not reading.
    for (int Reads = 0; ReadsReplies && Reads < 300 && !Flood.readBytes(size_t(1) << 20, 1000).empty();
         ++Reads) {
    }

    // A new peer is accepted and served.
    CommandClient Next;
    ASSERT_TRUE(Next.connect(uint16_t(port()), "127.0.0.2"));
    EXPECT_TRUE(Next.login(Key)) << "the listener no longer accepts";
    Next.close();
    // The main thread is not kept adding lines, whatever the peer still
    // makes the server log.
    const long Before = mainThreadTicks(GetProcessId(Server));
    Sleep(1000);
    const long After = mainThreadTicks(GetProcessId(Server));
    ASSERT_GE(Before, 0);
    EXPECT_LT(After - Before, MainThreadBudget) << "ticks of 1/100 s the main thread used in one second";
    Flood.close();

    // The window still takes the quit, and the log is written.
    EXPECT_TRUE(PostMessage(Window, WM_CLOSE, 0, 0)) << "the main thread's queue is full";
    ASSERT_TRUE(ended(Server, EndMs));
    auto Lines = logFile();
    ASSERT_TRUE(Lines.has_value());
    if (Log) {
      *Log = *Lines;
      return;
    }
    EXPECT_EQ(Lines->size(), 1001u) << "the newest lines, up to the limit";
  }
};

// The peer is cut off after a bounded number of lines that get no answer:
// the rest of its 20,000 are never read, so never logged.
TEST_F(ServerFlood, APeerThatNeverLogsInSendingLinesAtLevel2) {
  std::vector<std::string> Log;
  floodThenCheck(2, false, "x", FloodLines, true, &Log);
  const auto Has = [&Log](const std::string &Text) {
    return std::count_if(Log.begin(), Log.end(),
                         [&Text](const std::string &L) { return L.size() >= Text.size() &&
                                                                L.compare(L.size() - Text.size(), Text.size(), Text) == 0; });
  };
  EXPECT_EQ(Has("] x"), 100) << "the lines read before the peer was cut off";
  EXPECT_EQ(Has("100 lines without logging in; connection closed"), 1);
}

TEST_F(ServerFlood, ParameterErrorsAtTheDefaultLevel) { floodThenCheck(0, true, "SetTapeName x"); }

// Every reply line is logged at level 5; the peer never reads them.
TEST_F(ServerFlood, HelpRepliesLoggedAtLevel5ToAPeerThatNeverReads) {
  floodThenCheck(5, true, "Help", 3000, false);
}

} // namespace
} // namespace tvserver::test
