// The tape attribute setters on tapes of a server, through the library's
// exports: what goes to the server line by line, what the server's cache
// holds afterwards, and which notices the clients get.
#include "scripted_server.h"
#include "support/fake_windows.h"
#include "support/temp_root.h"

#include "vaultdb/core/client_table.h"
#include "vaultdb/core/db_paths.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/network/net_cache.h"
#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/vaultdb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vaultdb::test {
namespace {

KavoDateParts date(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  KavoDateParts D = {};
  D.Year = uint16_t(Year);
  D.Month = uint8_t(Month);
  D.Day = uint8_t(Day);
  D.Hour = uint8_t(Hour);
  D.Minute = uint8_t(Minute);
  D.Second = uint8_t(Second);
  return D;
}

bool sameDate(const KavoDateParts &A, const KavoDateParts &B) { return std::memcmp(&A, &B, sizeof A) == 0; }

class RemoteAttributes : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("TAVISK_NET_TIME_SCALE", "0.1", 1);
    ::setenv("TAVISK_SERVER_PORT", std::to_string(Server.port()).c_str(), 1);
    vaultdb::resetDbPathsForTests();
    _KavoCreateDirectoryEveryone("D:\\Vidmora V5");
    ASSERT_EQ(_KavoBuildDbPaths("D:\\Vidmora V5"), 0u);
    Server.on("GetLibList", [](ScriptedPeer &P, const std::string &) { P.reply({"lib-list:1 N=Default"}); });
    Server.on("GetLibInfo", [](ScriptedPeer &P, const std::string &) { P.reply({"libID:1"}); });
    Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &) {
      P.reply({"tape-list:1 1 N N=Evening", "tape-list:3 1 * N=Live"});
    });
    Server.on("GetTapeInfo", [this](ScriptedPeer &P, const std::string &Line) {
      std::string Id = Line.substr(12);
      if (Id == "1" && Vanished)
        P.reply({"Error (1009)"});
      else if (Id == "3")
        P.reply({"ID:3", "Name:Live", "libID:1", "Status:2", "cStatus:W"});
      else
        P.reply({"ID:" + Id, "Name:Evening", "libID:1", "Status:0", "cStatus: ", "Source:4 Channel 4"});
    });
    Server.on("GetMemo", [](ScriptedPeer &P, const std::string &) { P.reply({"kept"}); });
    // The server takes the name as sent, unless a test makes it refuse.
    Server.on("SetTapeName", [this](ScriptedPeer &P, const std::string &Line) {
      std::string Reply = refusal();
      P.reply({Reply.empty() ? "new tape name:" + Line.substr(Line.find("N=") + 2) : Reply});
    });
    for (const char *Verb : {"SetMemo", "SetChannelCaption", "SetRecordDate"})
      Server.on(Verb, [this](ScriptedPeer &P, const std::string &) {
        std::string Reply = refusal();
        P.reply({Reply.empty() ? "OK" : Reply});
      });
    ASSERT_EQ(KavoCreateClientDataFile(), 0u);
    Windows[10] = FakeWindow{};
    ASSERT_EQ(_KavoAddClient(Me, Me, KAVO_CLIENT_EXPLORER), 0u);
  }
  void TearDown() override {
    KavoDisconnectServer(nullptr, 0);
    _KavoCloseNetworkCache();
  }
  // Connects to the scripted server, whose function mask is Function, and
  // waits until its caches are built.
  void connect(uint32_t Function = 0x280) {
    Server.Function = Function;
    ASSERT_EQ(_KavoOpenNetworkCache(nullptr, 1), 0u);
    uint16_t N = 0;
    ASSERT_EQ(KavoConnectServer(nullptr, &N, "127.0.0.1", "secret"), 0u);
    ASSERT_EQ(N, 1);
    for (int I = 0; I < 5000 && net::serverObjects(1)->Idle.Wait(0) != WAIT_OBJECT_0; ++I)
      Sleep(2);
    ASSERT_EQ(net::findTapeRecord(1, S | 3, Cached), 0u) << "the caches were built";
  }
  NetTapeCacheRecord cached(DWORD TapeID) {
    NetTapeCacheRecord Record{};
    EXPECT_EQ(net::findTapeRecord(1, TapeID, Record), 0u);
    return Record;
  }
  // The lines the server received from the client since Mark, without the
  // function query of each new session.
  std::vector<std::string> linesSince(size_t Mark) {
    std::vector<std::string> All = Server.lines(), Lines;
    for (size_t I = Mark; I < All.size(); ++I)
      if (All[I] != "GetFunction")
        Lines.push_back(All[I]);
    return Lines;
  }
  // The notice codes window 10 got since Mark posts, without the notice of
  // the connection itself, which the session posts in its own time.
  std::vector<DWORD> noticesSince(size_t Mark) {
    std::vector<DWORD> Codes;
    std::vector<PostedMessage> Posts = Windows.postsTo(10);
    for (size_t I = Mark; I < Posts.size(); ++I) {
      DWORD Code = DWORD((Posts[I].L >> 16) & 0x3FF);
      if (Posts[I].Message == KAVO_MSG_NOTICE_WIDE && Code != KAVO_BC_SERVER_CONNECTED)
        Codes.push_back(Code);
    }
    return Codes;
  }

  static constexpr DWORD S = 1u << 16;
  TempRoot Root;
  ScriptedServer Server;
  FakeWindows Windows;
  HWND Me = windowFromId(10);
  NetTapeCacheRecord Cached{};
  std::atomic<bool> Vanished{false};
  // The reply of the Set commands in place of their success, when not empty.
  void refuseWith(std::string Reply) {
    std::lock_guard<std::mutex> Lock(RefusalMutex);
    Refusal = std::move(Reply);
  }
  std::string refusal() {
    std::lock_guard<std::mutex> Lock(RefusalMutex);
    return Refusal;
  }

private:
  std::mutex RefusalMutex;
  std::string Refusal;
};

// One setter that the server carries out, with the line it must send and
// what the cache then holds.
struct SentCase {
  const char *What;
  std::function<DWORD(HWND, DWORD)> Set;
  std::string Line;
  std::vector<DWORD> Notices;
  std::function<void(const NetTapeCacheRecord &)> Check;
};

TEST_F(RemoteAttributes, ServerValuesAreSentThenCachedThenAnnounced) {
  connect();
  const KavoDateParts Christmas = date(2026, 12, 24, 20, 0, 5);
  const SentCase Cases[] = {
      {"name", [](HWND W, DWORD Id) { return KavoSetTapeName(W, Id, "Late news"); }, "SetTapeName 1 N=Late news",
       {KAVO_BC_TAPE_NAME_CHANGED}, [](const NetTapeCacheRecord &R) { EXPECT_STREQ(R.Name, "Late news"); }},
      {"memo", [](HWND W, DWORD Id) { return KavoSetTapeMemo(W, Id, "first\r\nsecond\ttabbed"); },
       "SetMemo 1 M=first\\r\\nsecond\ttabbed", {KAVO_BC_TAPE_MEMO_CHANGED},
       [](const NetTapeCacheRecord &R) { EXPECT_STREQ(R.Memo, "first\r\nsecond\ttabbed"); }},
      {"source", [](HWND W, DWORD Id) { return KavoSetTapeSource(W, Id, 0x30000 + 12, "Channel 12"); },
       "SetChannelCaption 1 CH=Channel 12", {KAVO_BC_TAPE_SOURCE_CHANGED},
       [](const NetTapeCacheRecord &R) {
         EXPECT_EQ(R.Channel, 12) << "the low 16 bits";
         EXPECT_STREQ(R.Caption, "Channel 12");
       }},
      {"record date", [&](HWND W, DWORD Id) { return KavoSetTapeRecordDate(W, Id, Christmas); },
       "SetRecordDate 1 2026/12/24 20:0:5", {},
       [&](const NetTapeCacheRecord &R) { EXPECT_TRUE(sameDate(R.RecordDate, Christmas)); }},
  };
  for (const SentCase &Case : Cases) {
    SCOPED_TRACE(Case.What);
    const size_t Lines = Server.lines().size(), Posts = Windows.postsTo(10).size();
    ASSERT_EQ(Case.Set(Me, S | 1), 0u);
    EXPECT_EQ(linesSince(Lines), (std::vector<std::string>{"GetTapeInfo 1", Case.Line}))
        << "the tape is checked, then the value sent";
    EXPECT_EQ(noticesSince(Posts), Case.Notices);
    Case.Check(cached(S | 1));
  }
}

// A memo longer than a command line carries is cut where its escaped form
// ends, and the cache keeps exactly what the server got.
TEST_F(RemoteAttributes, ALongMemoIsCachedAsFarAsItTravelled) {
  connect();
  std::string Memo(4094, 'm');
  Memo += "\r\nlost";
  ASSERT_EQ(KavoSetTapeMemo(Me, S | 1, Memo.c_str()), 0u);
  ASSERT_TRUE(Server.waitForLine("SetMemo"));
  EXPECT_EQ(linesSince(0).back(), "SetMemo 1 M=" + std::string(4094, 'm') + "\\r");
  EXPECT_EQ(std::string(cached(S | 1).Memo), std::string(4094, 'm') + "\r");
}

// Texts that cannot travel on one command line are refused before a single
// line goes out; nothing changes and nobody is told.
TEST_F(RemoteAttributes, TextsThatCannotTravelAreRefusedBeforeAnythingIsSent) {
  connect();
  const struct {
    const char *What;
    std::function<DWORD()> Set;
    DWORD Code;
  } Cases[] = {
      {"line feed in a name", [&] { return KavoSetTapeName(Me, S | 1, "two\nlines"); }, NET_E_CONTROL_CHARACTER},
      {"carriage return in a name", [&] { return KavoSetTapeName(Me, S | 1, "cr\rhere"); }, NET_E_CONTROL_CHARACTER},
      {"backspace in a name", [&] { return KavoSetTapeName(Me, S | 1, "abc\bd"); }, NET_E_CONTROL_CHARACTER},
      {"no name", [&] { return KavoSetTapeName(Me, S | 1, nullptr); }, NET_E_MISSING_ARGUMENT},
      {"tab in a caption", [&] { return KavoSetTapeSource(Me, S | 1, 5, "tab\there"); }, NET_E_CONTROL_CHARACTER},
      {"line feed in a caption", [&] { return KavoSetTapeSource(Me, S | 1, 5, "x\n"); }, NET_E_CONTROL_CHARACTER},
      {"no caption", [&] { return KavoSetTapeSource(Me, S | 1, 5, nullptr); }, NET_E_MISSING_ARGUMENT},
      {"bell in a memo", [&] { return KavoSetTapeMemo(Me, S | 1, "ring\a"); }, NET_E_CONTROL_CHARACTER},
      {"escape in a memo", [&] { return KavoSetTapeMemo(Me, S | 1, "\x1b[2J"); }, NET_E_CONTROL_CHARACTER},
      {"no memo", [&] { return KavoSetTapeMemo(Me, S | 1, nullptr); }, NET_E_MISSING_ARGUMENT},
  };
  const NetTapeCacheRecord Before = cached(S | 1);
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    const size_t Lines = Server.lines().size(), Posts = Windows.postsTo(10).size();
    EXPECT_EQ(Case.Set(), Case.Code);
    EXPECT_TRUE(linesSince(Lines).empty());
    EXPECT_TRUE(noticesSince(Posts).empty());
  }
  const NetTapeCacheRecord After = cached(S | 1);
  EXPECT_EQ(std::memcmp(&Before, &After, sizeof Before), 0) << "the cache is untouched";
}

// What the server refuses stays as it was in the cache, without notice; a
// tape the server no longer knows leaves the cache.
TEST_F(RemoteAttributes, ServerRefusalsLeaveTheCacheAndTheClientsAlone) {
  connect();
  const struct {
    const char *What;
    std::string Reply;
    DWORD Code;
  } Cases[] = {
      {"server error", "Error (1035)", 1035},
      {"name cut by the server", "new tape name:Late", NET_E_NAME_DIFFERS},
      {"reply of another form", "Huh?", NET_E_BAD_REPLY},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    refuseWith(Case.Reply);
    const size_t Posts = Windows.postsTo(10).size();
    if (Case.Code == NET_E_BAD_REPLY)
      EXPECT_EQ(KavoSetTapeMemo(Me, S | 1, "memo"), Case.Code);
    else
      EXPECT_EQ(KavoSetTapeName(Me, S | 1, "Late news"), Case.Code);
    EXPECT_TRUE(noticesSince(Posts).empty());
    const NetTapeCacheRecord Now = cached(S | 1);
    EXPECT_STREQ(Now.Name, "Evening");
    EXPECT_STREQ(Now.Memo, "kept");
  }
  refuseWith("");

  Vanished = true;
  const size_t Lines = Server.lines().size();
  EXPECT_EQ(KavoSetTapeName(Me, S | 1, "Late news"), 1009u) << "the server's answer to the check";
  EXPECT_EQ(linesSince(Lines), std::vector<std::string>{"GetTapeInfo 1"}) << "nothing else is sent";
  NetTapeCacheRecord Record;
  EXPECT_EQ(net::findTapeRecord(1, S | 1, Record), 16019u) << "the cache forgets the tape";
}

// An older server lacks the source and record-date commands: the setters
// succeed without sending them, and the cache keeps showing what the
// server holds.
TEST_F(RemoteAttributes, AServerWithoutTheCommandsKeepsItsValues) {
  connect(0x200);
  const NetTapeCacheRecord Before = cached(S | 1);
  EXPECT_EQ(KavoSetTapeSource(Me, S | 1, 12, "Channel 12"), 0u);
  EXPECT_EQ(KavoSetTapeRecordDate(Me, S | 1, date(2026, 12, 24, 20, 0, 0)), 0u);
  for (const std::string &Line : Server.lines()) {
    EXPECT_NE(Line.rfind("SetChannelCaption", 0), 0u);
    EXPECT_NE(Line.rfind("SetRecordDate", 0), 0u);
  }
  const NetTapeCacheRecord After = cached(S | 1);
  EXPECT_EQ(After.Channel, Before.Channel);
  EXPECT_STREQ(After.Caption, "Channel 4");
  EXPECT_TRUE(sameDate(After.RecordDate, Before.RecordDate));
}

// Where the user stopped, the best scene and the bookmark are this
// machine's own: kept in the cache, never sent.
TEST_F(RemoteAttributes, LocalValuesStayInTheCache) {
  connect();
  const size_t Lines = Server.lines().size(), Posts = Windows.postsTo(10).size();
  ASSERT_EQ(KavoSetTapeBestIndex(Me, S | 1, 77), 0u);
  ASSERT_EQ(KavoSetTapeBookmark(Me, S | 1, 88), 0u);
  ASSERT_EQ(KavoSetTapeLastPlayedPoint(Me, S | 1, 1234), 0u);
  EXPECT_EQ(noticesSince(Posts), (std::vector<DWORD>{KAVO_BC_TAPE_INDEX_CHANGED, KAVO_BC_TAPE_BOOKMARK_CHANGED}));
  NetTapeCacheRecord Record = cached(S | 1);
  EXPECT_EQ(Record.BestIndex, 77u);
  EXPECT_EQ(Record.Bookmark, 88u);
  EXPECT_EQ(Record.LastPlayedPoint, 1234u);
  EXPECT_NE(Record.LastPlayedDate.Year, 0) << "stamped now";

  ASSERT_EQ(net::updateTapeRecord(1, S | 1, [](NetTapeCacheRecord &R) { R.LastPlayedDate = {}; }), 0u);
  ASSERT_EQ(KavoSetTapeLastPlayedDate(Me, S | 1), 0u);
  EXPECT_NE(cached(S | 1).LastPlayedDate.Year, 0);

  // A tape the server still records has no stable place to come back to:
  // its date moves, its point does not.
  ASSERT_EQ(KavoSetTapeLastPlayedPoint(Me, S | 3, 999), 0u);
  Record = cached(S | 3);
  EXPECT_EQ(Record.LastPlayedPoint, 0u);
  EXPECT_NE(Record.LastPlayedDate.Year, 0);
  EXPECT_TRUE(linesSince(Lines).empty()) << "nothing went to the server";
  EXPECT_EQ(noticesSince(Posts).size(), 2u);

  // A tape of an unknown server number, and one the cache does not hold.
  EXPECT_EQ(KavoSetTapeBookmark(Me, (11u << 16) | 1, 1), 16017u);
  EXPECT_EQ(KavoSetTapeBookmark(Me, S | 99, 1), 16019u);
  EXPECT_EQ(noticesSince(Posts).size(), 2u);
}

} // namespace
} // namespace vaultdb::test
