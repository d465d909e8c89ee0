// Reply lines into requests and session lists, from reply texts written from
// the protocol's definition.
#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/reply_parser.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Runs the lines (without their "." unless given) through a request of Code.
struct Reply {
  // Request and State keep what earlier lines() calls left, so a test can feed a reply in parts
  // and set fields in between.
  NetRequest Request;
  NetReplyState State;
  // Outcome of the last line fed, not of the whole reply. The next line overwrites it, so a test
  // that expects true passes "." last.
  bool Ended = false;

  // Sets just the code. Where a reply fills an output or is checked against a handle, the test
  // sets that field before it calls lines().
  explicit Reply(uint32_t Code) { Request.Code = Code; }
  Reply &lines(std::initializer_list<std::string_view> Lines) {
    for (std::string_view L : Lines)
      Ended = netProcessReplyLine(Request, State, L) == NetLineOutcome::End;
    return *this;
  }
};

// take() returns true on the character that completes a line. The text is copied out at that
// moment, before the next character goes in.
TEST(LineAssembler, EditsAndEndsLines) {
  NetLineAssembler A;
  std::vector<std::string> Lines;
  // "abc" less two backspaces is "a", and "xy" makes it "axy". The "\r" before "\n" is dropped,
  // and a bare "\n" ends a line too. The two backspaces before "q" meet an empty line and must
  // remove nothing.
  std::string Bytes = std::string("abc\b\bxy\nCR\r\nbare\n\b\bq\n") + std::string(6000, 'z') + "\n";
  for (char C : Bytes)
    if (A.take(C))
      Lines.emplace_back(A.line());
  // Five line ends give five lines: the 6000 z's keep their first 5119, and the other 881 are lost
  // instead of spilling into a sixth line.
  ASSERT_EQ(Lines.size(), 5u);
  EXPECT_EQ(Lines[0], "axy");
  EXPECT_EQ(Lines[1], "CR");
  EXPECT_EQ(Lines[2], "bare");
  EXPECT_EQ(Lines[3], "q");
  EXPECT_EQ(Lines[4], std::string(5119, 'z'));
}

// Replies of a fixed form are matched strictly: a blank after "Initialize OK" or a missing number
// after "Function:" gives NET_E_BAD_REPLY. A read is looser and passes over a line it does not
// know with status 0. The seek rows set no handle, so "SeekEnd:0" matches and "SeekEnd:9" belongs
// to another handle.
TEST(ReplyParser, SingleLineReplies) {
  struct Case {
    uint32_t Code;
    const char *Line;
    // The expected status(): 0, a NET_E_ code, or the server's own number as in "Error (1004)". A
    // negative number keeps its bits, so "Error (-5)" gives 4294967291.
    uint32_t Status;
  } Cases[] = {
      {NET_RQ_LOGIN, "Initialize OK", 0},
      {NET_RQ_LOGIN, "Initialize failed", NET_E_LOGIN_FAILED},
      {NET_RQ_LOGIN, "Initialize OK ", NET_E_BAD_REPLY},
      {NET_RQ_GET_FUNCTION, "Function: 640", 0},
      {NET_RQ_GET_FUNCTION, "Function:", NET_E_BAD_REPLY},
      {NET_RQ_CREATE_TAPE, "NewTapeID:17", 0},
      {NET_RQ_CREATE_TAPE, "The same name  Video Capsules already exists.", NET_E_SAME_NAME},
      {NET_RQ_CREATE_TAPE2, "Error (1004)", 1004},
      {NET_RQ_CREATE_TAPE2, "NewTapeID", NET_E_BAD_REPLY},
      {NET_RQ_DELETE_TAPE, "Deleted:12", 0},
      {NET_RQ_DELETE_TAPE, "Cannot delete Video Capsules which the recording start is coming.",
       NET_E_DELETE_STARTING},
      {NET_RQ_DELETE_TAPE, "Cannot delete the specified Video Capsules", NET_E_DELETE_REFUSED},
      {NET_RQ_DELETE_TAPE, "Gelöscht", NET_E_BAD_REPLY},
      {NET_RQ_CREATE_RESERVE, "reserveID:4", 0},
      {NET_RQ_CREATE_RESERVE, "Not enough disk space  for timer recording", NET_E_RESERVE_NO_SPACE},
      {NET_RQ_CREATE_RESERVE, "Cannot register timer recording which is near the recording start.",
       NET_E_RESERVE_TOO_NEAR},
      {NET_RQ_CREATE_RESERVE,
       "Cannot register timer recording which passed over the recording start time.",
       NET_E_RESERVE_PASSED},
      {NET_RQ_CREATE_RESERVE,
       "Timer recording to register is overlapped with the registered timer  recorging.",
       NET_E_RESERVE_OVERLAP},
      {NET_RQ_SET_MEMO, "OK", 0},
      {NET_RQ_SET_CHANNEL_CAPTION, "NG", NET_E_BAD_REPLY},
      {NET_RQ_SET_RECORD_DATE, "OK", 0},
      {NET_RQ_READ_OPEN, "ReadOpen:3 40001 40002", 0},
      {NET_RQ_READ_OPEN, "ReadOpen:3 40001", NET_E_BAD_REPLY},
      {NET_RQ_WRITE_OPEN, "WriteOpen:3 40001 40002", 0},
      {NET_RQ_CLOSE_TAPE, "Tape closed", 0},
      {NET_RQ_CLOSE_TAPE, "Invalid handle value", NET_E_INVALID_HANDLE},
      {NET_RQ_WRITE_CLOSE, "Tape closed", 0},
      {NET_RQ_WRITE_CLOSE, "Closed and Delete", NET_E_CLOSED_AND_DELETED},
      {NET_RQ_WRITE_CLOSE, "unmatch size", NET_E_UNMATCH_SIZE},
      {NET_RQ_READ_SSG, "data port not connected", NET_E_PORT_NOT_CONNECTED},
      {NET_RQ_READ_SSG, "Write Error (2004)", 2004},
      {NET_RQ_READ_SSG, "something else", 0},
      {NET_RQ_SEEK_SSG, "SeekEnd:0", 0},
      {NET_RQ_SEEK_SSX, "SeekEnd:9", NET_E_OTHER_HANDLE},
      {NET_RQ_SEEK_SSX, "Seek", NET_E_BAD_REPLY},
      {NET_RQ_CONNECT, "anything", NET_E_UNKNOWN_CODE},
      {NET_RQ_GET_TAPE_LIST, "Error (-5)", uint32_t(-5)},
  };
  for (const Case &C : Cases) {
    // A new request for each row, because a failed one drops the lines that follow and would hide
    // the next row's result.
    Reply R(C.Code);
    R.lines({C.Line});
    EXPECT_EQ(R.Request.status(), C.Status) << std::hex << C.Code << " " << C.Line;
    // A reply line settles the status but does not end the request. That takes the "." line, which
    // the rows leave out.
    EXPECT_FALSE(R.Ended);
  }
}

TEST(ReplyParser, FilledValues) {
  Reply Login(NET_RQ_LOGIN);
  Login.lines({"Initialize OK", "."});
  EXPECT_TRUE(Login.State.LoggedIn);
  EXPECT_TRUE(Login.Ended);

  Reply Function(NET_RQ_GET_FUNCTION);
  Function.lines({"Function: 640"});
  // 640 is 0x280, the mask the session tests expect after a login.
  EXPECT_EQ(Function.State.FunctionMask, 640u);

  Reply Open(NET_RQ_READ_OPEN);
  Open.lines({"ReadOpen:3 40001 40002"});
  EXPECT_EQ(Open.Request.Data.OpenHandle, 3u);
  EXPECT_EQ(Open.Request.Data.MoviePort, 40001u);
  EXPECT_EQ(Open.Request.Data.IndexPort, 40002u);

  Reply Read(NET_RQ_READ_SSG);
  // Has to be set before the lines are fed, because the handle named in a data line is checked
  // against it.
  Read.Request.Data.OpenHandle = 3;
  Read.lines({"MovieData:3 65536", "MovieData:3 100", "NoMoreData:"});
  // Announcements for the same handle add up, 65536 + 100 = 65636.
  EXPECT_EQ(Read.Request.Data.Announced, 65636u);
  EXPECT_TRUE(Read.Request.Data.NoMore);
  Reply Other(NET_RQ_READ_SSX);
  Other.Request.Data.OpenHandle = 3;
  // The first line names handle 4 and fails the request, so the second is not counted although its
  // handle is right.
  Other.lines({"IndexData:4 100", "IndexData:3 100"});
  EXPECT_EQ(Other.Request.status(), NET_E_OTHER_HANDLE);
  EXPECT_EQ(Other.Request.Data.Announced, 0u) << "lines after a failure are dropped";

  std::string Name;
  Reply Rename(NET_RQ_SET_TAPE_NAME);
  Rename.Request.OutText = &Name;
  // The name runs to the end of the line, and its trailing blank is kept.
  Rename.lines({"new tape name:Kept name "});
  EXPECT_EQ(Name, "Kept name ");
}

TEST(ReplyParser, FirstErrorWinsAndLaterLinesAreDropped) {
  Reply R(NET_RQ_CREATE_TAPE);
  // "Error (1004)" settles the result: "NewTapeID:5" then leaves OutValue at 0, and "Error (7)"
  // does not replace 1004. The "." still counts after a failure, or a failed request could not
  // end.
  R.lines({"Error (1004)", "NewTapeID:5", "Error (7)", "."});
  EXPECT_EQ(R.Request.ServerError, 1004u);
  EXPECT_EQ(R.Request.OutValue, 0);
  EXPECT_TRUE(R.Ended);
}

// One parameter error moves a read one step: large becomes small, and small stays small. A size
// that is neither, such as 12345, becomes large. A seek leaves the size alone.
TEST(ReplyParser, ParameterErrorLowersTheReadBlockOnce) {
  struct Case {
    uint32_t Code;
    uint32_t Before;
    uint32_t After;
  } Cases[] = {
      {NET_RQ_READ_SSG, NetReadBlockLarge, NetReadBlockSmall},
      {NET_RQ_READ_SSX, NetReadBlockSmall, NetReadBlockSmall},
      {NET_RQ_READ_SSG, 12345, NetReadBlockLarge},
      {NET_RQ_SEEK_SSG, NetReadBlockLarge, NetReadBlockLarge},
  };
  for (const Case &C : Cases) {
    Reply R(C.Code);
    // The size lives in the state, not in the request, so a lowered size also holds for later
    // reads that share the state.
    R.State.ReadBlockSize = C.Before;
    R.lines({"parameter error"});
    EXPECT_EQ(R.Request.status(), NET_E_PARAMETER);
    EXPECT_EQ(R.State.ReadBlockSize, C.After);
  }
}

TEST(ReplyParser, TapeList) {
  Reply Empty(NET_RQ_GET_TAPE_LIST);
  Empty.lines({"."});
  EXPECT_TRUE(Empty.State.TapeList.empty());

  Reply R(NET_RQ_GET_TAPE_LIST);
  R.lines({"tape-list:1 1 N N=Evening news", "tape-list:2 3 * N=", "tape-list:7 NotExist",
           "garbage", "tape-list:65535 2 P N=" + std::string(300, 'n')});
  ASSERT_EQ(R.State.TapeList.size(), 5u) << "every line adds an entry";
  const auto &L = R.State.TapeList;
  EXPECT_EQ(L[0].TapeID, 1);
  EXPECT_EQ(L[0].TapelibID, 1);
  EXPECT_EQ(L[0].Mark, 'N');
  EXPECT_EQ(L[0].Name, "Evening news");
  EXPECT_EQ(L[1].Mark, '*');
  EXPECT_EQ(L[1].Name, "") << "\"N=\" with nothing after it";
  EXPECT_EQ(L[2].TapeID, 7);
  // A "NotExist" line carries just the tape ID, so the cabinet and the mark stay 0.
  EXPECT_EQ(L[2].TapelibID, 0);
  EXPECT_EQ(L[2].Mark, 0);
  // "garbage" takes a place in the list too, with tape ID 0, so users of the list must expect
  // entries without a usable ID.
  EXPECT_EQ(L[3].TapeID, 0);
  EXPECT_EQ(L[4].Name.size(), 258u);
  // Neither the unreadable line nor the name cut from 300 to 258 characters fails the request.
  EXPECT_EQ(R.Request.status(), 0u);
}

TEST(ReplyParser, LibAndReserveLists) {
  Reply Libs(NET_RQ_GET_LIB_LIST);
  Libs.lines({"lib-list:1 N=Default", "lib-list:12 N=Movies and more"});
  ASSERT_EQ(Libs.State.LibList.size(), 2u);
  EXPECT_EQ(Libs.State.LibList[1].TapelibID, 12);
  EXPECT_EQ(Libs.State.LibList[1].Name, "Movies and more");

  Reply Reserves(NET_RQ_GET_RESERVE_LIST);
  Reserves.lines({"reserve-list:3 17 S=2026/12/24,20:15 E=2026/12/24,21:45 N=Carols"});
  ASSERT_EQ(Reserves.State.ReserveList.size(), 1u);
  const NetReserveListEntry &E = Reserves.State.ReserveList[0];
  EXPECT_EQ(E.ReserveID, 3);
  EXPECT_EQ(E.TapeID, 17);
  EXPECT_EQ(E.Start.Year, 2026);
  EXPECT_EQ(E.Start.Month, 12);
  EXPECT_EQ(E.Start.Day, 24);
  EXPECT_EQ(E.Start.Hour, 20);
  EXPECT_EQ(E.Start.Minute, 15);
  // The list's times have no seconds, so "20:15" reads as second 0.
  EXPECT_EQ(E.Start.Second, 0);
  EXPECT_EQ(E.End.Hour, 21);
  EXPECT_EQ(E.End.Minute, 45);
  EXPECT_EQ(E.Name, "Carols");
}

// A GetTapeInfo reply as the server sends it, every key line in its order.
TEST(ReplyParser, TapeInfo) {
  NetTapeDetails Tape;
  Reply R(NET_RQ_GET_TAPE_INFO);
  R.Request.OutTape = &Tape;
  // "Unknown:1" is passed over without failing the request. Date fields may come with or without
  // leading zeros, and the fraction after the seconds does not change Second.
  R.lines({"ID:21", "Name:Late film", "Creator:tvdeck", "Type:0", "libID:2", "BestIndex:4",
           "ListTapeFileName:0021.SPB", "RecordDate:2001/02/03 04:05:06.789",
           "DeleteDate:0/0/0 0:0:0.000", "LastModifiedDate:2001/02/04 10:11:12.000",
           "LastPlayedDate:2001/02/05 1:2:3.000", "MovieSize:6442450944", "IndexInfoSize:72528",
           "Length:5400", "ReadLockClients:1", "IsNeverRead:1", "Quality:3", "Source:1024 Film 4",
           "WriteProtected:0", "Status:2", "LastPlayedPoint:77", "Bookmark:88", "Markvis:00000012",
           "IsDeleteAfterPlayed:0", "PlayCounter:5", "ReadCounter:6", "NormalTapeIDListCounter:2",
           "NormalTapeIDList:0001:0002:", "ListTapeIDListCounter:1", "ListTapeIDList:0009:",
           "assignedTotalMovieSize:7000000000", "assignedTotalIndexInfoSize:80000", "cStatus:W",
           "Version:1.2.3 20010203", "Password:0123456789abcdef", "Unknown:1", "."});
  EXPECT_TRUE(R.Ended);
  EXPECT_EQ(R.Request.status(), 0u);
  EXPECT_EQ(Tape.ID, 21);
  EXPECT_EQ(Tape.Name, "Late film");
  EXPECT_EQ(Tape.Creator, "tvdeck");
  EXPECT_EQ(Tape.TapelibID, 2);
  EXPECT_EQ(Tape.RecordDate.Year, 2001);
  EXPECT_EQ(Tape.RecordDate.Month, 2);
  EXPECT_EQ(Tape.RecordDate.Day, 3);
  EXPECT_EQ(Tape.RecordDate.Hour, 4);
  EXPECT_EQ(Tape.RecordDate.Minute, 5);
  EXPECT_EQ(Tape.RecordDate.Second, 6);
  EXPECT_EQ(Tape.LastModifiedDate.Second, 12);
  EXPECT_EQ(Tape.LastPlayedDate.Hour, 1);
  // 6442450944 is six times 2^30 and lies above 2^32, so the size needs 64 bits.
  EXPECT_EQ(Tape.MovieSize, 6442450944LL);
  EXPECT_EQ(Tape.IndexInfoSize, 72528);
  EXPECT_EQ(Tape.Length, 5400);
  EXPECT_EQ(Tape.Quality, 3);
  EXPECT_EQ(Tape.SourceChannel, 1024);
  EXPECT_EQ(Tape.SourceCaption, "Film 4");
  EXPECT_EQ(Tape.Status, 2);
  EXPECT_EQ(Tape.LastPlayedPoint, 77);
  EXPECT_EQ(Tape.Bookmark, 88);
  // "00000012" is read as decimal. Octal would give 10 and hexadecimal 18.
  EXPECT_EQ(Tape.Markvis, 12);
  EXPECT_EQ(Tape.PlayCounter, 5);
  EXPECT_EQ(Tape.ReadCounter, 6);
  EXPECT_EQ(Tape.NormalTapeIDListCounter, 2);
  EXPECT_EQ(Tape.ListTapeIDListCounter, 1);
  EXPECT_EQ(Tape.AssignedTotalMovieSize, 7000000000LL);
  EXPECT_EQ(Tape.AssignedTotalIndexInfoSize, 80000);
  EXPECT_EQ(Tape.cStatus, 'W');
  EXPECT_EQ(Tape.Password, "0123456789abcdef");

  // "Source:%d" alone empties the caption.
  R.lines({"Source:7"});
  // This line came after the "." on the same request and was still applied. The parser reports the
  // end but does not lock the request, so it is the caller who must stop feeding it.
  EXPECT_EQ(Tape.SourceChannel, 7);
  EXPECT_EQ(Tape.SourceCaption, "");
}

TEST(ReplyParser, LibInfoTakesItsNameFromTheCabinetList) {
  NetLibDetails Lib;
  Reply R(NET_RQ_GET_LIB_INFO);
  // The state must already hold cabinet 5, because the name is looked up there by the number in
  // "libID:5".
  R.State.LibList.push_back({5, "Movies"});
  R.Request.OutLib = &Lib;
  R.lines({"libID:5", "libName:ignored", "CreateDate:1999/9/10 8:0:0.000",
           "LastModifiedDate:2000/1/2 3:4:5.000", "libIsSystemTapelib:1", "KeyCode:ABC-123",
           "extMediaVersion:2.0.0 199909101"});
  EXPECT_EQ(Lib.TapelibID, 5);
  EXPECT_EQ(Lib.Name, "Movies");
  EXPECT_EQ(Lib.CreateDate.Year, 1999);
  EXPECT_EQ(Lib.LastModifiedDate.Second, 5);
  EXPECT_EQ(Lib.IsSystemTapelib, 1);
  EXPECT_EQ(Lib.KeyCode, "ABC-123");
}

TEST(ReplyParser, MemoLines) {
  NetTapeDetails Tape;
  Reply R(NET_RQ_GET_MEMO);
  R.Request.OutTape = &Tape;
  R.lines({"a", "b", "."});
  // Runs once, after the last line. The finished text has a CR LF between the lines and none after
  // "b".
  netFinishMemo(Tape.Memo);
  EXPECT_EQ(Tape.Memo, "a\r\nb");
}

// The name must not be empty and must follow the whole phrase with its final blank. A different
// first letter is still accepted, as the "Xidmora" row shows, and a name of 300 characters is cut
// to 255.
TEST(ReplyParser, DiscoveryAnswers) {
  struct Case {
    std::string Datagram;
    bool Taken;
    std::string Name;
  } Cases[] = {
      {"Vidmora message: My name is LIVINGROOM", true, "LIVINGROOM"},
      {"Vidmora message: My name is ", false, ""},
      {"Vidmora message: My name is", false, ""},
      {"Xidmora message: My name is X", true, "X"},
      {"Vidmora message: My name is " + std::string(300, 'a'), true, std::string(255, 'a')},
  };
  for (const Case &C : Cases) {
    std::string Name;
    EXPECT_EQ(netParseDiscoveryAnswer(C.Datagram, Name), C.Taken) << C.Datagram;
    // Name is not checked after a refusal, so callers should go by the return value alone.
    if (C.Taken) {
      EXPECT_EQ(Name, C.Name);
    }
  }
}

} // namespace
