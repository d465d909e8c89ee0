// Sessions and commands against the scripted server: login, the list and
// get commands, the refusals before anything is sent, and the failures of
// the connection (silence, close, refused connect, server errors).
#include "scripted_server.h"
#include "support/temp_root.h"

#include "common/secret_digest.h"
#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace vaultdb::test {
namespace {

// Every wait of the client is a tenth of its real length: a command's
// silence limit is 500 ms.
class NetSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("TAVISK_NET_TIME_SCALE", "0.1", 1);
    ::setenv("TAVISK_SERVER_PORT", std::to_string(Server.port()).c_str(), 1);
  }
  // A test that closes the session itself sets the pointer to null, or the session would be closed
  // a second time here.
  void TearDown() override {
    if (Session)
      NetCloseSession(Session);
  }
  void open(const char *Password = "secret") {
    ASSERT_EQ(NetOpenSession("127.0.0.1", Password, &Session), 0u);
  }
  TempRoot Root;
  ScriptedServer Server;
  CNetSession *Session = nullptr;
};

TEST_F(NetSessionTest, LoginSendsTheTokenOfTheServerKey) {
  open();
  EXPECT_EQ(NetCheckSession(Session), 0u);
  // The state belongs to the session, so this reference must not be used after the close below.
  NetReplyState &State = Session->Command()->m_State;
  EXPECT_TRUE(State.LoggedIn);
  EXPECT_EQ(State.FunctionMask, 0x280u);
  DWORD Flag = 0;
  EXPECT_EQ(NetGetListFunction(Session, &Flag), 0u);
  EXPECT_EQ(Flag, 1u);
  NetCloseSession(Session);
  Session = nullptr;

  // The stored key logs in as the password does.
  ASSERT_EQ(NetOpenSession("127.0.0.1", tavisk::deriveServerKey("secret").c_str(), &Session), 0u);
}

TEST_F(NetSessionTest, WrongPasswordAndRefusedConnectLeaveNoSession) {
  CNetSession *Failed = nullptr;
  // The password differs from the server's in the case of one letter. A failed login has to leave
  // the pointer null, so that there is nothing to close.
  EXPECT_EQ(NetOpenSession("127.0.0.1", "Secret", &Failed), NET_E_LOGIN_FAILED);
  EXPECT_EQ(Failed, nullptr);
  EXPECT_EQ(NetOpenSession(nullptr, "secret", &Failed), NET_E_MISSING_ARGUMENT);

  // A port on which nothing listens.
  SOCKET Probe = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so bind picks a free one and getsockname tells which. Once the probe is
  // closed nothing listens there, and a connect to that port is refused.
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(Probe, reinterpret_cast<sockaddr *>(&Address), sizeof(Address));
  int Length = sizeof(Address);
  getsockname(Probe, reinterpret_cast<sockaddr *>(&Address), &Length);
  closesocket(Probe);
  ::setenv("TAVISK_SERVER_PORT", std::to_string(ntohs(Address.sin_port)).c_str(), 1);
  EXPECT_EQ(NetOpenSession("127.0.0.1", "secret", &Failed), NET_E_CONNECT_FAILED);
  EXPECT_EQ(Failed, nullptr);
}

TEST_F(NetSessionTest, ListsAndGets) {
  Server.on("GetLibList", [](ScriptedPeer &P, const std::string &) {
    P.reply({"lib-list:1 N=Default", "lib-list:4 N=Movies"});
  });
  Server.on("GetLibInfo 4", [](ScriptedPeer &P, const std::string &) {
    P.reply({"libID:4", "libName:Movies", "CreateDate:2020/1/2 3:4:5.000", "libIsSystemTapelib:0",
             "KeyCode:", "extMediaVersion:2.0.0 199909101"});
  });
  Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &Line) {
    EXPECT_EQ(Line, "GetTapeList 0");
    P.reply({"tape-list:1 1 N N=News", "tape-list:2 4 * N=Live", "tape-list:3 NotExist"});
  });
  Server.on("GetReserveList", [](ScriptedPeer &P, const std::string &) {
    P.reply({"reserve-list:7 2 S=2026/12/24,20:15 E=2026/12/24,21:00 N=Live"});
  });
  Server.on("GetTapeInfo 2", [](ScriptedPeer &P, const std::string &) {
    P.reply({"ID:2", "Name:Live", "RecordDate:2026/12/16 20:00:00.000", "Status:2", "cStatus:W"});
  });
  Server.on("GetMemo 2", [](ScriptedPeer &P, const std::string &) { P.reply({"a", "b"}); });
  open();

  const std::vector<NetLibListEntry> *Libs = nullptr;
  ASSERT_EQ(NetGetLibList(Session, &Libs), 0u);
  ASSERT_EQ(Libs->size(), 2u);
  NetLibDetails Lib;
  // The cabinet list is fetched first because the parser takes the cabinet's name from it and not
  // from the libName line.
  ASSERT_EQ(NetGetLibInfo(Session, 4, &Lib), 0u);
  EXPECT_EQ(Lib.Name, "Movies");
  EXPECT_EQ(Lib.CreateDate.Year, 2020);

  const std::vector<NetTapeListEntry> *Tapes = nullptr;
  ASSERT_EQ(NetGetTapeList(Session, &Tapes, 0), 0u);
  ASSERT_EQ(Tapes->size(), 3u);
  EXPECT_EQ((*Tapes)[1].Mark, '*');
  EXPECT_EQ((*Tapes)[2].TapeID, 3);

  NetReserveRecord Reserve;
  ASSERT_EQ(NetGetReserve(Session, 7, &Reserve, TRUE), 0u);
  EXPECT_EQ(Reserve.TapeID, 2);
  EXPECT_EQ(Reserve.StartDate.Minute, 15);
  EXPECT_EQ(Reserve.IsAvailable, 1u);
  // Reservation 8 is not in the server's list, which gives 65535.
  EXPECT_EQ(NetGetReserve(Session, 8, &Reserve, FALSE), 65535u);

  NetTapeDetails Tape;
  ASSERT_EQ(NetGetMemo(Session, 2, &Tape), 0u);
  EXPECT_EQ(Tape.Name, "Live");
  // Among the answers, cStatus stands in that of GetTapeInfo alone, so this shows that NetGetMemo
  // asks for the tape's information as well as its memo.
  EXPECT_EQ(Tape.cStatus, 'W');
  EXPECT_EQ(Tape.Memo, "a\r\nb");
}

TEST_F(NetSessionTest, ChangesAndTheirReplies) {
  Server.on("CreateTape2", [](ScriptedPeer &P, const std::string &Line) {
    if (Line.find("N=Dup") != std::string::npos)
      P.reply({"Error (1004)"});
    else
      P.reply({"NewTapeID:31"});
  });
  // Names tape 30 whatever was asked for, so that deleting tape 31 gives NET_E_DELETED_OTHER.
  Server.on("DeleteTape", [](ScriptedPeer &P, const std::string &) { P.reply({"Deleted:30"}); });
  Server.on("SetTapeName", [](ScriptedPeer &P, const std::string &Line) {
    // Repeats just the first five characters of the name: "Short" comes back whole, but "Longer
    // name" comes back as "Longe" and must be reported as different.
    P.reply({"new tape name:" + Line.substr(Line.find("N=") + 2, 5)});
  });
  Server.on("SetMemo", [](ScriptedPeer &P, const std::string &) { P.reply({"OK"}); });
  Server.on("CreateReserve", [](ScriptedPeer &P, const std::string &) {
    P.reply({"Cannot register timer recording which is near the recording start."});
  });
  open();

  int32_t TapeID = 0;
  EXPECT_EQ(NetCreateTape(Session, "New", 2, 4, &TapeID), 0u);
  EXPECT_EQ(TapeID, 31);
  EXPECT_EQ(NetCreateTape(Session, "Dup", 2, 4, &TapeID), 1004u) << "the server's own number";
  EXPECT_EQ(NetDeleteTape(Session, 31), NET_E_DELETED_OTHER);
  EXPECT_EQ(NetSetTapeName(Session, 31, "Short"), 0u);
  EXPECT_EQ(NetSetTapeName(Session, 31, "Longer name"), NET_E_NAME_DIFFERS);
  EXPECT_EQ(NetSetMemo(Session, 31, "a\r\nb"), 0u);
  KavoDateParts Start{2026, 12, 24, 20, 15, 0, 0}, End{2026, 12, 24, 21, 0, 0, 0};
  int32_t ReserveID = 0;
  EXPECT_EQ(NetCreateReserve(Session, 31, Start, End, 0, 0, 4, "BBC", &ReserveID), NET_E_RESERVE_TOO_NEAR);

  std::vector<std::string> Lines = Server.lines();
  // The memo's line breaks travel as the written characters \r and \n, so that the command stays
  // one line.
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "SetMemo 31 M=a\\r\\nb"), Lines.end());
  EXPECT_NE(std::find(Lines.begin(), Lines.end(), "CreateTape2 2 4 N=New"), Lines.end());

  // A server without the extended functions: the old command, and the
  // warning that the tape went to the default cabinet.
  Server.Function = 0;
  // The function mask is read at login, so the server's change takes effect with a new session.
  NetCloseSession(Session);
  Session = nullptr;
  open();
  // The blank keeps this handler apart from "CreateTape2", so its answer also proves that the old
  // command was sent.
  Server.on("CreateTape ", [](ScriptedPeer &P, const std::string &) { P.reply({"NewTapeID:32"}); });
  // The result is not 0 although the tape was created and TapeID is filled. A caller must not take
  // this value for a failure.
  EXPECT_EQ(NetCreateTape(Session, "Old", 1, 4, &TapeID), NET_W_DEFAULT_CABINET);
  EXPECT_EQ(TapeID, 32);
  size_t Before = Server.lines().size();
  EXPECT_EQ(NetSetChannelCaption(Session, 32, "BBC"), NET_E_NO_FUNCTION);
  EXPECT_EQ(NetSetRecordDate(Session, 32, Start), NET_E_NO_FUNCTION);
  EXPECT_EQ(Server.lines().size(), Before) << "nothing is sent";
}

TEST_F(NetSessionTest, TextsWithLineBreaksAreRefusedBeforeAnythingIsSent) {
  open();
  size_t Before = Server.lines().size();
  int32_t TapeID = 0;
  KavoDateParts Date{2026, 1, 1, 0, 0, 0, 0};
  int32_t ReserveID = 0;
  // Sent as it stands, this text would reach the server as two lines, the second being "DeleteTape
  // 1". The calls below put a control character into a tape name, a caption, a reservation's text
  // and a memo.
  EXPECT_EQ(NetCreateTape(Session, "evil\nDeleteTape 1", 2, 1, &TapeID), NET_E_CONTROL_CHARACTER);
  EXPECT_EQ(NetSetTapeName(Session, 1, "a\rb"), NET_E_CONTROL_CHARACTER);
  EXPECT_EQ(NetSetChannelCaption(Session, 1, "x\by"), NET_E_CONTROL_CHARACTER);
  EXPECT_EQ(NetCreateReserve(Session, 1, Date, Date, 0, 0, 1, "c\n", &ReserveID), NET_E_CONTROL_CHARACTER);
  // A memo may hold "\r\n", as the test above shows, but not other control characters such as the
  // bell.
  EXPECT_EQ(NetSetMemo(Session, 1, "bell\a"), NET_E_CONTROL_CHARACTER);
  EXPECT_EQ(NetSetTapeName(Session, 1, nullptr), NET_E_MISSING_ARGUMENT);
  // One harmless command afterwards: the server saw only that.
  NetTapeDetails Tape;
  // The server records lines in the order they arrive, so anything sent by the refused calls would
  // stand ahead of this one. Waiting for its reply keeps the check free of timing.
  EXPECT_EQ(NetGetTapeInfo(Session, 5, &Tape), 0u);
  std::vector<std::string> Lines = Server.lines();
  ASSERT_EQ(Lines.size(), Before + 1);
  EXPECT_EQ(Lines.back(), "GetTapeInfo 5");
}

TEST_F(NetSessionTest, SilenceTimesOutAndTheLateReplyIsNotTakenForTheNextOne) {
  // The client gives up after about 500 ms and this answer leaves at 800 ms, when the request for
  // tape 2 is already waiting. If it were not dropped, that request would receive ID 1.
  Server.on("GetTapeInfo 1", [](ScriptedPeer &P, const std::string &) {
    Sleep(800); // longer than the 500 ms silence limit
    P.reply({"ID:1", "Name:late"});
  });
  Server.on("GetTapeInfo 2", [](ScriptedPeer &P, const std::string &) { P.reply({"ID:2", "Name:second"}); });
  open();
  NetTapeDetails First;
  EXPECT_EQ(NetGetTapeInfo(Session, 1, &First), NET_E_TIMEOUT);
  EXPECT_EQ(NetCheckSession(Session), 0u) << "a time-out leaves the connection open";
  NetTapeDetails Second;
  EXPECT_EQ(NetGetTapeInfo(Session, 2, &Second), 0u);
  EXPECT_EQ(Second.ID, 2);
  EXPECT_EQ(Second.Name, "second");
  // A caller may let its record go after a time-out, so a late reply must not write through the
  // old pointer.
  EXPECT_EQ(First.Name, "") << "the abandoned reply filled nothing";
}

TEST_F(NetSessionTest, ATricklingReplyNeverTimesOut) {
  Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &) {
    // 8 lines 200 ms apart: 1.6 s in all, each pause below the 500 ms limit.
    for (int I = 1; I <= 8; ++I) {
      P.line("tape-list:" + std::to_string(I) + " 1 N N=t");
      Sleep(200);
    }
    P.line(".");
  });
  open();
  const std::vector<NetTapeListEntry> *Tapes = nullptr;
  // The silence limit counts from the last data received and not from the start of the command:
  // this reply takes over three times the limit as a whole.
  ASSERT_EQ(NetGetTapeList(Session, &Tapes, 0), 0u);
  EXPECT_EQ(Tapes->size(), 8u);
}

TEST_F(NetSessionTest, ServerClosingFailsTheRequestWithClosed) {
  Server.on("GetTapeInfo", [](ScriptedPeer &P, const std::string &) {
    P.line("ID:1");
    P.close();
  });
  open();
  NetTapeDetails Tape;
  // "ID:1" arrived but the closing "." did not, so the reply is incomplete and the request fails
  // although part of it was read.
  EXPECT_EQ(NetGetTapeInfo(Session, 1, &Tape), NET_E_SERVER_CLOSED);
  EXPECT_EQ(NetCheckSession(Session), NET_E_NOT_OPEN);
  // The session object remains and TearDown still closes it, but a new request does not open the
  // connection again.
  EXPECT_EQ(NetGetTapeInfo(Session, 1, &Tape), NET_E_NOT_OPEN);
}

TEST_F(NetSessionTest, CloseRequestAbortsTheRequestInProgress) {
  Server.on("GetTapeList", [](ScriptedPeer &P, const std::string &) {}); // never answers
  ::setenv("TAVISK_NET_TIME_SCALE", "1", 1);                            // 180 s of patience
  open();
  DWORD ListResult = 0;
  // NetGetTapeList blocks until its reply ends, and the handler gives none, so it needs a thread
  // of its own.
  std::thread Lister([&] {
    const std::vector<NetTapeListEntry> *Tapes = nullptr;
    ListResult = NetGetTapeList(Session, &Tapes, 0);
  });
  // The close must find the list request under way. Posted any earlier, it could leave nothing to
  // abort.
  ASSERT_TRUE(Server.waitForLine("GetTapeList"));
  NetRequest Close;
  EXPECT_EQ(PostNetRequest(Session, 1, NET_RQ_CLOSE, &Close, 5000, {}), 0u);
  // ListResult is written by the other thread without a lock, so it may be read only after the
  // join.
  Lister.join();
  EXPECT_EQ(ListResult, NET_E_ABORTED);
}

TEST_F(NetSessionTest, DiscoveryByBroadcast) {
  ::setenv("TAVISK_BROADCAST", "127.255.255.255", 1);
  const std::vector<std::string> *Names = nullptr;
  EXPECT_EQ(NetBrowse(&Names), NET_E_BROWSE_NOT_STARTED);
  ASSERT_EQ(NetStartBrowseEngine(), 0u);
  ASSERT_EQ(NetStartBrowseEngine(), 0u);
  NetStopBrowseEngine();
  ASSERT_NE(netBrowseSession(), nullptr) << "two starts, one stop: still running";
  ASSERT_EQ(NetBrowse(&Names), 0u);
  ASSERT_EQ(Names->size(), 1u);
  EXPECT_EQ((*Names)[0], "SCRIPTED");
  NetStopBrowseEngine();
  EXPECT_EQ(netBrowseSession(), nullptr);
  // One stop more than there were starts is accepted and changes nothing, so a caller need not
  // know whether the engine is still running.
  NetStopBrowseEngine();
  EXPECT_EQ(netBrowseSession(), nullptr);
}

} // namespace
} // namespace vaultdb::test
