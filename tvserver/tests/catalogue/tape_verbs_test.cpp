// The tape and cabinet verbs against a real database on a machine of its
// own: creation, the cursors, the three list forms, the paged list, the
// full records, and the changes to a tape.
#include "scripted_connection.h"

#include "tvserver/app/server_app.h"
#include "tvserver/catalogue/catalogue_util.h"
#include "tvserver/res/resource_ids.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace tvserver::test {
namespace {

using tvserver::formatText;

// The helpers go to the database through Window and not through a verb, so a test can hold a
// verb's reply or effect against the stored record.
class TapeVerbs : public CatalogueTest {
protected:
  // The name of a tape, read from the database.
  std::string nameOf(uint32_t Tape) {
    // KavoGetTapeInfoLight hands out a record that the caller must give back with KavoFreeTape.
    // The name is therefore copied into a std::string before the record is freed.
    TapeInfo *Info = nullptr;
    if (KavoGetTapeInfoLight(Window, Tape, &Info) != 0)
      return "<missing>";
    std::string Name = Info->Name ? Info->Name : "";
    KavoFreeTape(Window, Info);
    return Name;
  }
  // A failed read counts as "does not exist", whatever its error code, and in that case there is
  // no record to free.
  bool exists(uint32_t Tape) {
    TapeInfo *Info = nullptr;
    if (KavoGetTapeInfoLight(Window, Tape, &Info) != 0)
      return false;
    KavoFreeTape(Window, Info);
    return true;
  }
  // A reservation of Tape an hour from now.
  uint32_t reserve(uint32_t Tape) {
    // The checks in the helpers that return a value are EXPECT, because ASSERT leaves with a plain
    // return and works only in void functions. After a failure the caller gets the ID 0.
    DWORD ID = 0;
    EXPECT_EQ(KavoCreateReserve(Window, &ID, localAt(3600), localAt(5400), Tape, 0, 0, 5, "Five", 0), 0u);
    return ID;
  }
  // The reply of a refusal with resource text Id: the text, or nothing.
  static Lines resourceLines(unsigned Id) {
    // Lines{} holds no line at all, while Lines{""} would hold one empty line, and the two do not
    // compare equal.
    std::string Text = resourceText(Id);
    return Text.empty() ? Lines{} : Lines{Text};
  }
  uint32_t defaultCabinet() {
    DWORD ID = 0;
    EXPECT_EQ(KavoGetDefaultCabinet(Window, &ID), 0u);
    return ID;
  }
  // A tape of this connection with movie data: recorded, no longer new.
  uint32_t recordedTape(const char *Name) {
    // The tape starts as a new one. Opening it, writing movie data and closing it again is what
    // turns it into a recorded tape, which the tests of protection and deletion need.
    uint32_t Tape = createTape(*C, std::string(" 2 N=") + Name);
    TapeInfo *Open = nullptr;
    EXPECT_EQ(KavoOpenTape(Window, &Open, Tape, 1), 0u);
    // The bytes after the four given ones are zero, so 2048 bytes are written in all.
    const BYTE Data[2048] = {0, 0, 1, 0xBA};
    ULONGLONG Written = 0;
    EXPECT_EQ(KavoWriteMovieData(Window, Data, sizeof Data, 0, &Written, Open), 0u);
    EXPECT_EQ(KavoCloseTape(Window, Open), 0u);
    return Tape;
  }
};

TEST_F(TapeVerbs, CreateTapeNamesItAndRefusesBadArguments) {
  // The blank at the end of the argument is deliberate: it must come back as part of the name.
  uint32_t Named = createTape(*C, " 2 N=Evening news ");
  EXPECT_EQ(nameOf(Named), "Evening news ") << "the name is the rest of the line as it stands";

  // Without "N=" the server makes up a name. Its first half follows from the fixed clock and is
  // checked exactly; the tick count varies, so the pattern asks just for digits.
  uint32_t Unnamed = createTape(*C, " 2");
  // Eight hex digits of the time in seconds, a hyphen and the tick count.
  EXPECT_TRUE(std::regex_match(nameOf(Unnamed), std::regex(formatText("%08x-[0-9]+", unsigned(FixedUnixSeconds)))))
      << nameOf(Unnamed);

  // In turn: no quality, a quality that is no number, one too high, one below zero, and a name
  // without the quality before it.
  const char *Refused[] = {"", " x", " 99", " -1 N=a", " N=a"};
  for (const char *Args : Refused)
    EXPECT_EQ(C->run(verbCreateTape, Args), Lines{"parameter error"}) << "'" << Args << "'";
  // This form needs a cabinet after the quality, so the argument that is enough for verbCreateTape
  // is refused here.
  EXPECT_EQ(C->run(verbCreateTape2, " 2"), Lines{"parameter error"});
}

TEST_F(TapeVerbs, CreateTape2PutsTheTapeIntoTheNamedCabinet) {
  DWORD Cabinet = 0;
  ASSERT_EQ(KavoCreateTapelib(Window, &Cabinet, "Films"), 0u);
  Lines Reply = C->run(verbCreateTape2, formatText(" 1 %u N=Film", unsigned(Cabinet)).c_str());
  ASSERT_EQ(Reply.size(), 1u);
  // The ID starts at offset 10 of the reply, behind its label. The size check above has to be
  // fatal, since Reply[0] would not exist in an empty reply.
  uint32_t Tape = uint32_t(std::atoi(Reply[0].c_str() + 10));
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfoLight(Window, Tape, &Info), 0u);
  // The first number of the arguments is the quality and the second the cabinet; both are checked
  // in the record, so swapped arguments would show.
  EXPECT_EQ(Info->libID, Cabinet);
  EXPECT_EQ(Info->Quality, 1u);
  KavoFreeTape(Window, Info);
}

// The First verbs set a cursor of the connection and the Next verbs move it, so the order of these
// calls is part of the test. The two walks end differently: tapes with the ID 0, cabinets with an
// error.
TEST_F(TapeVerbs, CursorsWalkTapesAndCabinetsToTheirEnds) {
  uint32_t A = createTape(*C, " 2 N=a"), B = createTape(*C, " 2 N=b");
  EXPECT_EQ(C->run(verbFirstTape), Lines{formatText("ID:%u", A)});
  EXPECT_EQ(C->run(verbNextTape), Lines{formatText("ID:%u", B)});
  EXPECT_EQ(C->run(verbNextTape), Lines{"ID:0"});

  // The cabinet is added before the walk starts, and the default cabinet is expected ahead of it.
  DWORD Films = 0;
  ASSERT_EQ(KavoCreateTapelib(Window, &Films, "Films"), 0u);
  Lines First = C->run(verbFirstLib);
  ASSERT_EQ(First, Lines{formatText("libID:%u", defaultCabinet())});
  EXPECT_EQ(C->run(verbNextLib), Lines{formatText("libID:%u", unsigned(Films))});
  EXPECT_EQ(C->run(verbNextLib), Lines{"Error (3007)"});

  // Each connection has cursors of its own.
  ScriptedConnection Other(newClientWindow());
  // This connection has not called verbFirstTape, so its first Next yields tape A, although the
  // cursor of C has already run past the end.
  EXPECT_EQ(Other.run(verbNextTape), Lines{formatText("ID:%u", A)});
}

TEST_F(TapeVerbs, GetLibListNamesEveryCabinet) {
  DWORD Films = 0;
  ASSERT_EQ(KavoCreateTapelib(Window, &Films, "Films"), 0u);
  TapelibInfo *Default = nullptr;
  ASSERT_EQ(KavoGetTapelibInfo(Window, defaultCabinet(), &Default), 0u);
  // The expected lines are built before KavoFreeTapelib, because TapelibName points into the
  // record that it frees.
  Lines Expected = {formatText("lib-list:%u N=%s", defaultCabinet(), Default->TapelibName),
                    formatText("lib-list:%u N=Films", unsigned(Films))};
  KavoFreeTapelib(Window, Default);
  EXPECT_EQ(C->run(verbGetLibList), Expected);
}

// Tapes in every state the letters tell apart.
class TapeStates : public TapeVerbs {
protected:
  // A fatal failure in the base SetUp returns from that function alone. Without the check the
  // tapes would be created on a fixture that is only half set up.
  void SetUp() override {
    TapeVerbs::SetUp();
    if (HasFatalFailure())
      return;
    Plain = createTape(*C, " 2 N=plain");
    Protected = createTape(*C, " 2 N=protected");
    ASSERT_EQ(KavoSetTapePassword(Window, Protected, "secret"), 0u);
    Reserved = createTape(*C, " 2 N=reserved");
    reserve(Reserved);
    DWORD ID = 0;
    // The list tape is made by the database call, which takes the type (the 1 after "test") that
    // the verbs' arguments do not offer. The tests look for it under defaultCabinet(), so the
    // cabinet 1 given here has to be the default one.
    ASSERT_EQ(KavoCreateTape(Window, &ID, "list", 1, "test", 1, 2), 0u);
    List = ID;
    // Plain and list tapes are new, never read.
  }
  // The IDs stand in the order of creation, which is also the order the unsorted lists are
  // expected in.
  uint32_t Plain = 0, Protected = 0, Reserved = 0, List = 0;
};

TEST_F(TapeStates, TheThreeListFormsAndTheFlagOfGetTapeList) {
  unsigned Cab = defaultCabinet();
  // The date is copied out so that it outlives the record. It also serves for the protected and
  // the list tape, because the test's clock does not move between their creations.
  KavoDateParts D{};
  {
    TapeInfo *Info = nullptr;
    ASSERT_EQ(KavoGetTapeInfoLight(Window, Plain, &Info), 0u);
    D = Info->RecordDate;
    KavoFreeTape(Window, Info);
  }
  std::string When = formatText("%d/%d/%d %d:%d:%d", D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second);
  // The short form does not show whether a tape was read: the plain tape is "N" here and "n" in
  // the two dated forms below.
  Lines All = {formatText("tape-list:%u %u N N=plain", Plain, Cab),
               formatText("tape-list:%u %u P N=protected", Protected, Cab),
               formatText("tape-list:%u %u R N=reserved", Reserved, Cab),
               formatText("tape-list:%u %u L N=list", List, Cab)};
  EXPECT_EQ(C->run(verbGetTapeList), All);
  EXPECT_EQ(C->run(verbGetTapeList, " 0"), All);
  EXPECT_EQ(C->run(verbGetTapeList, " 1"), Lines{All[0]}) << "flag 1 keeps only the plain tapes";

  Lines Form1 = C->run(verbGetTapeList2, formatText(" %u", Cab).c_str());
  ASSERT_EQ(Form1.size(), 4u);
  EXPECT_EQ(Form1[0], formatText("tape-list:%u %u n 0 %s N=plain", Plain, Cab, When.c_str()))
      << "a never-read plain tape shows n in the dated forms";
  EXPECT_EQ(Form1[1], formatText("tape-list:%u %u P 0 %s N=protected", Protected, Cab, When.c_str()));
  // The reserved tape is searched for its letter and not compared whole, so its date is left out
  // of the check.
  EXPECT_NE(Form1[2].find(" R 0 "), std::string::npos) << "'n' replaces only 'N': " << Form1[2];
  EXPECT_EQ(C->run(verbGetTapeList2), Form1) << "no cabinet: every tape";

  // The arguments are cabinet, sort mode, start and count. Mode 0 keeps the listed order, and as 0
  // + 10 goes past the four tapes, the end line follows as the fifth.
  Lines Form2 = C->run(verbGetCTapeList, formatText(" %u 0 0 10", Cab).c_str());
  ASSERT_EQ(Form2.size(), 5u);
  EXPECT_EQ(Form2[0], formatText("tape-list:%u %u n 0 S %s N=plain", Plain, Cab, When.c_str()));
  EXPECT_EQ(Form2[3], formatText("tape-list:%u %u L 0 S %s N=list", List, Cab, When.c_str()));
  EXPECT_EQ(Form2[4], "tape-list:End");
}

// The first page builds a sorted list that later pages with the same cabinet and mode go on using.
// Mode 2 sorts by name, and the names a, b and c make that order the order of creation.
TEST_F(TapeVerbs, GetCTapeListPagesThroughOneSnapshot) {
  unsigned Cab = defaultCabinet();
  uint32_t A = createTape(*C, " 0 N=a"), B = createTape(*C, " 2 N=b"), D = createTape(*C, " 3 N=c");
  // "tape-list:" has ten characters, so the ID runs from offset 10 to the first blank: in
  // "tape-list:12 1 n" the blank is at 12 and two characters are taken. "tape-list:End" has no
  // blank and yields "End".
  auto idsOf = [](const Lines &L) {
    std::vector<std::string> IDs;
    for (const std::string &Line : L)
      IDs.push_back(Line.substr(10, Line.find(' ') == std::string::npos ? std::string::npos : Line.find(' ') - 10));
    return IDs;
  };
  // Start 0 and count 2 stop short of the third tape, so this page has no end line.
  std::string Args = formatText(" %u 2 0 2", Cab);
  Lines Page1 = C->run(verbGetCTapeList, Args.c_str());
  EXPECT_EQ(idsOf(Page1), (std::vector<std::string>{std::to_string(A), std::to_string(B)}));
  // The quality letters of the three grades.
  EXPECT_NE(Page1[0].find(" n 0 L "), std::string::npos) << Page1[0];
  // The grades 0, 2 and 3 used above give the letters L, S and H; the third is checked on the
  // second page.
  EXPECT_NE(Page1[1].find(" n 0 S "), std::string::npos) << Page1[1];

  // The name sorts before "a". A list built anew would be Late, A, B, D, and start 2 would then
  // yield B and D instead of D alone.
  uint32_t Late = createTape(*C, " 2 N=0 first by name");
  Lines Page2 = C->run(verbGetCTapeList, formatText(" %u 2 2 5", Cab).c_str());
  EXPECT_EQ(idsOf(Page2), (std::vector<std::string>{std::to_string(D), "End"}))
      << "the tape added after the first page is not in the snapshot";
  EXPECT_NE(Page2[0].find(" n 0 H "), std::string::npos) << Page2[0];

  // Start + count exactly at the end: count lines, no end line.
  EXPECT_EQ(C->run(verbGetCTapeList, formatText(" %u 2 1 2", Cab).c_str()).size(), 2u);
  // Start beyond the end: the end line alone.
  EXPECT_EQ(C->run(verbGetCTapeList, formatText(" %u 2 7 3", Cab).c_str()), Lines{"tape-list:End"});
  // Start 3 is the first place behind the three tapes and is answered like any start further out,
  // not refused.
  EXPECT_EQ(C->run(verbGetCTapeList, formatText(" %u 2 3 3", Cab).c_str()), Lines{"tape-list:End"});

  // A tape deleted after the snapshot is read afresh: missing.
  ASSERT_EQ(KavoDeleteTape(Window, B, 1), 0u);
  // The deleted tape keeps its place 1 in the snapshot, so the positions of the others do not
  // shift between pages.
  EXPECT_EQ(C->run(verbGetCTapeList, formatText(" %u 2 1 1", Cab).c_str()),
            Lines{formatText("tape-list:%u NotExist", B)});

  // Another mode builds the list again.
  Lines Rebuilt = C->run(verbGetCTapeList, formatText(" %u -2 0 9", Cab).c_str());
  // Names in descending order: c, a, "0 first by name". The rebuilt list now has the late tape and
  // no longer the deleted one.
  EXPECT_EQ(idsOf(Rebuilt), (std::vector<std::string>{std::to_string(D), std::to_string(A), std::to_string(Late),
                                                       "End"}));

  // In turn: nothing, three numbers where four are needed, a cabinet that is no number, and a
  // negative start.
  const char *Refused[] = {"", " 2 1 0", " x 1 0 1", " 2 1 -1 3"};
  for (const char *Bad : Refused)
    EXPECT_EQ(C->run(verbGetCTapeList, Bad), Lines{"parameter error"}) << Bad;
}

TEST_F(TapeVerbs, GetCTapeListSortsByRecordTimeStably) {
  unsigned Cab = defaultCabinet();
  uint32_t T[4];
  // The first and third tape share a time, which is what shows whether the sort is stable. The
  // last date also has one-digit time parts, which the verb must accept.
  const char *Dates[] = {"2024/05/01 20:00:00", "2024/04/01 20:00:00", "2024/05/01 20:00:00", "2023/01/01 0:0:0"};
  for (int I = 0; I < 4; ++I) {
    T[I] = createTape(*C, formatText(" 2 N=t%d", I));
    ASSERT_EQ(C->run(verbSetRecordDate, formatText(" %u %s", T[I], Dates[I]).c_str()), Lines{"OK"});
  }
  // Count 9 is more than the four tapes, so one call fetches the whole list; its end line is
  // dropped before the IDs are read.
  auto order = [&](int Mode) {
    std::vector<uint32_t> IDs;
    for (const std::string &Line : C->run(verbGetCTapeList, formatText(" %u %d 0 9", Cab, Mode).c_str()))
      if (Line != "tape-list:End")
        IDs.push_back(uint32_t(std::atoi(Line.c_str() + 10)));
    return IDs;
  };
  EXPECT_EQ(order(1), (std::vector<uint32_t>{T[3], T[1], T[0], T[2]}));
  // The descending order is not the ascending one reversed: of the two tapes with the same time,
  // T[0] still comes before T[2].
  EXPECT_EQ(order(-1), (std::vector<uint32_t>{T[0], T[2], T[1], T[3]}));
  // By name from t3 down to t0. No names are equal, so here the result is the plain reverse of the
  // creation order.
  EXPECT_EQ(order(-2), (std::vector<uint32_t>{T[3], T[2], T[1], T[0]}));
}

TEST_F(TapeVerbs, GetTapeInfoSendsTheRecordLineByLine) {
  uint32_t Tape = createTape(*C, " 2 N=Evening news");
  ASSERT_EQ(C->run(verbSetRecordDate, formatText(" %u 2025/12/24 19:30:05", Tape).c_str()), Lines{"OK"});
  ASSERT_EQ(C->run(verbSetChannelCaption, formatText(" %u CH=Channel Five", Tape).c_str()), Lines{"OK"});
  ASSERT_EQ(KavoSetTapeBookmark(Window, Tape, 1234), 0u);
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(Window, Tape, &Info), 0u);
  // Date and cabinet are copied before the record is freed; they fill the places of the expected
  // text that the test does not set itself.
  const KavoDateParts M = Info->LastModifiedDate;
  const unsigned Cab = Info->libID;
  KavoFreeTape(Window, Info);
  // The modification stamp is the local time of the test's fixed clock.
  const KavoDateParts Now = localAt(0);
  // The expected text takes its modification date from the record, so it could not notice a wrong
  // clock. These two checks tie that date to the test's time.
  ASSERT_EQ(M.Year, Now.Year);
  ASSERT_EQ(M.Hour, Now.Hour);

  // The dates are sent without leading zeros: 19:30:05 set above comes back as 19:30:5.000. The
  // blank after "cStatus:" belongs to the reply and must not be trimmed, and the text ends with a
  // line break because Joined gets one after every line.
  const std::string Expected = formatText(R"(ID:%u
Name:Evening news
Creator:Vidmora Server
Type:0
libID:%u
BestIndex
ListTapeFileName:
RecordDate:2025/12/24 19:30:5.000
DeleteDate:0/0/0 0:0:0.000
LastModifiedDate:%d/%d/%d %d:%d:%d.000
MovieSize:0
IndexInfoSize:0
Length:0
ReadLockClients:0
IsNeverRead:1
Quality:2
Source:0 Channel Five
WriteProtected:0
Status:3
LastPlayedPoint:0
Bookmark:1234
Markvis:-0000001
IsDeleteAfterPlayed:0
PlayCounter:0
ReadCounter:0
NormalTapeIDListCounter:0
NormalTapeIDList:-
ListTapeIDListCounter:0
ListTapeIDList:-
assignedTotalMovieSize:0
assignedTotalIndexInfoSize:0
cStatus: 
LastPlayedDate:0/0/0 0:0:0.000
Version:2.0.0 199909101
Password:
)",
                                          Tape, Cab, M.Year, M.Month, M.Day, M.Hour, M.Minute, M.Second);
  Lines Reply = C->run(verbGetTapeInfo, formatText(" %u", Tape).c_str());
  std::string Joined;
  for (const std::string &Line : Reply)
    Joined += Line + "\n";
  // The count is checked apart from the text, because a reply line with a line break inside it
  // would give the same joined text with fewer lines.
  EXPECT_EQ(Reply.size(), 35u);
  EXPECT_EQ(Joined, Expected);

  // A well-formed ID without a tape gets the database's error number, while a missing ID is a
  // parameter error.
  EXPECT_EQ(C->run(verbGetTapeInfo, " 7999"), Lines{"Error (1009)"});
  EXPECT_EQ(C->run(verbGetTapeInfo, ""), Lines{"parameter error"});
}

TEST_F(TapeVerbs, GetTapeInfoSendsThePasswordDigestNeverThePassword) {
  uint32_t Tape = createTape(*C, " 2 N=locked");
  ASSERT_EQ(KavoSetTapePassword(Window, Tape, "opensesame"), 0u);
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(Window, Tape, &Info), 0u);
  std::string Stored = Info->Password ? Info->Password : "";
  KavoFreeTape(Window, Info);
  // If nothing were stored, the comparison below would be met by a bare "Password:" and prove
  // nothing.
  ASSERT_FALSE(Stored.empty());
  ASSERT_EQ(Stored.find("opensesame"), std::string::npos);

  Lines Reply = C->run(verbGetTapeInfo, formatText(" %u", Tape).c_str());
  ASSERT_EQ(Reply.size(), 35u);
  // The password is the last of the 35 lines, at index 34. It must be exactly the stored text.
  EXPECT_EQ(Reply[34], "Password:" + Stored);
  for (const std::string &Line : Reply)
    EXPECT_EQ(Line.find("opensesame"), std::string::npos) << Line;
}

TEST_F(TapeVerbs, GetLibInfoSendsSevenLines) {
  DWORD Films = 0;
  ASSERT_EQ(KavoCreateTapelib(Window, &Films, "Films"), 0u);
  // The stamp is taken after the cabinet was created, and still matches both of its dates, because
  // the test's clock stands still.
  KavoDateParts Now = localAt(0);
  std::string Stamp = formatText("%d/%d/%d %d:%d:%d.000", Now.Year, Now.Month, Now.Day, Now.Hour, Now.Minute,
                                 Now.Second);
  Lines Expected = {formatText("libID:%u", unsigned(Films)),
                    "libName:Films",
                    "CreateDate:" + Stamp,
                    "LastModifiedDate:" + Stamp,
                    "libIsSystemTapelib:0",
                    "KeyCode:",
                    "extMediaVersion:2.0.0 199909101"};
  EXPECT_EQ(C->run(verbGetLibInfo, formatText(" %u", unsigned(Films)).c_str()), Expected);
  EXPECT_EQ(C->run(verbGetLibInfo, " 60000"), Lines{"Error (3006)"});
  EXPECT_EQ(C->run(verbGetLibInfo, " x"), Lines{"parameter error"});
}

TEST_F(TapeVerbs, SetMemoTurnsEscapesIntoLineBreaksAndGetMemoSendsThem) {
  uint32_t Tape = createTape(*C, " 2 N=memo");
  std::string Id = std::to_string(Tape);
  struct {
    std::string Args;
    std::string Stored;
  } const Cases[] = {
      {" " + Id + " M=a\\nb", "a\nb"},
      {" " + Id + " M=one\\r\\ntwo\\tthree\\\\n", "one\r\ntwo\\tthree\\\n"},
      {" " + Id + " M=trailing \\", "trailing \\"},
      {" " + Id, ""},
      {" " + Id + " M=", ""},
  };
  // The cases share one tape, so the last two also show that a missing or an empty "M=" clears the
  // memo before. Backslash-r and backslash-n are turned into control characters; backslash-t stays
  // as it is. A backslash does not escape another: of two backslashes and an n, the first stays
  // and the second makes the line break.
  for (const auto &Case : Cases) {
    ASSERT_EQ(C->run(verbSetMemo, Case.Args.c_str()), Lines{"OK"}) << Case.Args;
    // An empty memo is sent as one empty line, unlike the unreadable tape below, which gets no
    // line.
    EXPECT_EQ(C->run(verbGetMemo, (" " + Id).c_str()), Lines{Case.Stored}) << Case.Args;
  }
  EXPECT_EQ(C->run(verbSetMemo, " M=x"), Lines{"parameter error"});
  EXPECT_EQ(C->run(verbGetMemo, " 7999"), Lines{}) << "an unreadable tape: nothing before the closing line";
}

TEST_F(TapeVerbs, SetTapeNameCaptionRecordDateAndSaftyTab) {
  // The tape has to be a recorded one, because the safety tab of a new tape cannot be set, as the
  // last check shows.
  uint32_t Tape = recordedTape("old");
  std::string Id = std::to_string(Tape);
  EXPECT_EQ(C->run(verbSetTapeName, (" " + Id + " N=New name").c_str()), Lines{"new tape name:New name"});
  EXPECT_EQ(nameOf(Tape), "New name");
  EXPECT_EQ(C->run(verbSetTapeName, (" " + Id).c_str()), Lines{"parameter error"});
  // An empty caption is refused, whereas an empty memo is accepted.
  EXPECT_EQ(C->run(verbSetChannelCaption, (" " + Id + " CH=").c_str()), Lines{"parameter error"});
  EXPECT_EQ(C->run(verbSetRecordDate, (" " + Id + " 2025/12/24 19:30").c_str()), Lines{"parameter error"});
  // Cut to eight bits, 300 would become 44, so the range has to be checked before the number is
  // stored.
  EXPECT_EQ(C->run(verbSetRecordDate, (" " + Id + " 2025/300/24 19:30:00").c_str()), Lines{"parameter error"})
      << "a month that fits no date field";
  EXPECT_EQ(C->run(verbSetSaftyTab, (" " + Id + " 1").c_str()), Lines{"OK"});
  // A number that can be read but not used is answered with "NG"; a missing one is a parameter
  // error.
  EXPECT_EQ(C->run(verbSetSaftyTab, (" " + Id + " 7").c_str()), Lines{"NG"});
  EXPECT_EQ(C->run(verbSetSaftyTab, (" " + Id).c_str()), Lines{"parameter error"});
  uint32_t New = createTape(*C, " 2 N=new");
  EXPECT_EQ(C->run(verbSetSaftyTab, formatText(" %u 1", New).c_str()), Lines{"NG"}) << "a new tape cannot be protected";
}

TEST_F(TapeVerbs, SetExpireDateCountsDaysFromTodayAtTheRecordTime) {
  KavoDateParts Today = localAt(0);
  uint32_t Tape = createTape(*C, " 2 N=expiring");
  std::string Id = std::to_string(Tape);
  ASSERT_EQ(C->run(verbSetRecordDate, (" " + Id + " 2020/01/02 20:15:30").c_str()), Lines{"OK"});
  // Reads the date afresh on each call, since the test changes it twice.
  auto deleteDate = [&] {
    TapeInfo *Info = nullptr;
    EXPECT_EQ(KavoGetTapeInfoLight(Window, Tape, &Info), 0u);
    KavoDateParts D = Info->DeleteDate;
    KavoFreeTape(Window, Info);
    return D;
  };
  EXPECT_EQ(C->run(verbSetExpireDate, (" " + Id + " 3").c_str()), Lines{"ExpireDate:OK"});
  KavoDateParts D = deleteDate();
  // Taking off the hours, minutes and seconds of now gives today's midnight. Three days and the
  // record time of 20:15:30, which is 72930 seconds, are added to it. The year 2020 of the
  // recording has no part in the result.
  KavoDateParts Want = catalogue::wallDate(catalogue::wallSeconds(Today) - Today.Hour * 3600 - Today.Minute * 60 -
                                           Today.Second + 3 * 86400 + 20 * 3600 + 15 * 60 + 30);
  // The fields are compared as a list of int, so that a failure prints all of them as numbers.
  EXPECT_EQ(std::vector<int>({D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second, D.Fraction}),
            std::vector<int>({Want.Year, Want.Month, Want.Day, 20, 15, 30, 0}));

  // The date set by the call before is still there, so this shows that 0 removes it.
  EXPECT_EQ(C->run(verbSetExpireDate, (" " + Id + " 0").c_str()), Lines{"ExpireDate:OK"});
  D = deleteDate();
  EXPECT_EQ(D.Year + D.Month + D.Day + D.Hour, 0) << "0 days: no expiry";

  // Here a tape that does not exist is a parameter error, not a database error number as with
  // verbGetTapeInfo.
  EXPECT_EQ(C->run(verbSetExpireDate, " 7999 1"), Lines{"parameter error"});
  EXPECT_EQ(C->run(verbSetExpireDate, (" " + Id).c_str()), Lines{"parameter error"});
}

TEST_F(TapeVerbs, SetExpireDateKeepsAReservedTapeADayPastItsStart) {
  uint32_t Tape = createTape(*C, " 2 N=reserved");
  std::string Id = std::to_string(Tape);
  // Recorded (reserved) tomorrow: one day from today is earlier than a day
  // after the recording, two days are not.
  KavoDateParts Start = localAt(86400), End = localAt(86400 + 1800);
  DWORD Reservation = 0;
  ASSERT_EQ(KavoCreateReserve(Window, &Reservation, Start, End, Tape, 0, 0, 5, "Five", 0), 0u);
  // One day from today at the recording's time is the start itself, a full day short of the
  // earliest date allowed.
  EXPECT_EQ(C->run(verbSetExpireDate, (" " + Id + " 1").c_str()), Lines{"ExpireDate:NG 2"});
  Lines Two = C->run(verbSetExpireDate, (" " + Id + " 2").c_str());
  // Two days from today is exactly one day after the start, and the limit itself counts as late
  // enough. The test leaves open whether the date is then stored or refused for another reason.
  EXPECT_TRUE(Two == Lines{"ExpireDate:OK"} || Two == Lines{"ExpireDate:NG 1"}) << Two[0];
  EXPECT_NE(Two, Lines{"ExpireDate:NG 2"});
}

TEST_F(TapeVerbs, DeleteTapeFormsAndRefusals) {
  // The two refusals are told apart by their texts.
  ASSERT_FALSE(resourceText(ids::DeleteTapeFailed).empty());
  ASSERT_NE(resourceText(ids::RecordingSoon), resourceText(ids::DeleteTapeFailed));
  uint32_t Tape = recordedTape("doomed");
  std::string Id = std::to_string(Tape);
  // The second argument may be left out, to delete the whole tape, or be 0, to delete its movie
  // data. A 1 is refused and must not delete anything.
  EXPECT_EQ(C->run(verbDeleteTape, (" " + Id + " 1").c_str()), Lines{"parameter error"});
  EXPECT_EQ(C->run(verbDeleteTape, ""), Lines{"parameter error"});
  EXPECT_TRUE(exists(Tape));

  // Movie data only: the record stays, its movie is gone.
  EXPECT_EQ(C->run(verbDeleteTape, (" " + Id + " 0").c_str()), Lines{"Deleted:" + Id});
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfoLight(Window, Tape, &Info), 0u);
  // The size tells the two kinds of deletion apart: the record can still be read, but holds no
  // movie.
  EXPECT_EQ(Info->MovieSize, 0);
  KavoFreeTape(Window, Info);
  // A new tape has no movie data to delete: refused, with resource text 105.
  uint32_t New = createTape(*C, " 2 N=new");
  EXPECT_EQ(C->run(verbDeleteTape, formatText(" %u 0", New).c_str()), resourceLines(ids::DeleteTapeFailed));
  EXPECT_TRUE(exists(New));

  uint32_t Kept = recordedTape("kept");
  ASSERT_EQ(KavoSetTapeWriteProtected(Window, Kept, 1), 0u);
  EXPECT_EQ(C->run(verbDeleteTape, formatText(" %u", Kept).c_str()), resourceLines(ids::DeleteTapeFailed));
  EXPECT_TRUE(exists(Kept)) << "a write-protected tape stays";

  // A tape whose timer recording starts within 180 seconds: resource text 124.
  uint32_t Soon = createTape(*C, " 2 N=soon");
  DWORD Reservation = 0;
  ASSERT_EQ(KavoCreateReserve(Window, &Reservation, localAt(600), localAt(2400), Soon, 0, 0, 5, "Five", 0), 0u);
  // The reservation is made 600 seconds ahead and the clock then moved by 500, which leaves 100
  // seconds and so falls inside the 180.
  advance(500);
  EXPECT_EQ(C->run(verbDeleteTape, formatText(" %u", Soon).c_str()), resourceLines(ids::RecordingSoon));
  EXPECT_TRUE(exists(Soon));

  // Emptied so that the comparison below sees just the log of the one deletion that follows.
  C->Logged.clear();
  // The tape lost its movie data above, and its record can still be deleted.
  EXPECT_EQ(C->run(verbDeleteTape, (" " + Id).c_str()), Lines{"Deleted:" + Id});
  EXPECT_FALSE(exists(Tape));
  // The reply gives the ID, while the log gives the name, which is gone from the database by now.
  EXPECT_EQ(C->Logged, Lines{resourceWithName(ids::TapeDeleted, "doomed")});
}

TEST_F(TapeVerbs, GetMediaInfoSendsSizesAndTimes) {
  Lines Reply = C->run(verbGetMediaInfo);
  ASSERT_EQ(Reply.size(), 1u);
  // The values are left open and just the form is checked: two numbers, then three times of three
  // parts each.
  EXPECT_TRUE(std::regex_match(Reply[0], std::regex(R"(MediaInfo:\d+ \d+ \d+:\d+:\d+ \d+:\d+:\d+ \d+:\d+:\d+)")))
      << Reply[0];
}

} // namespace
} // namespace tvserver::test
