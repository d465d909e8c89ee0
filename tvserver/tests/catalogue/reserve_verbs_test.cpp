// Timer recordings made through the server: parsing, the channel found by
// caption, what a refused request deletes (only a fresh, empty tape of the
// same connection), the two reservation lists, the channel table and the
// start of the timer recording manager.
#include "scripted_connection.h"

#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "tvserver/app/server_app.h"
#include "tvserver/catalogue/catalogue_util.h"
#include "tvserver/res/resource_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tvserver::test {
namespace {

using tvserver::formatText;

// Puts a channel table into the suite before each test and reads results back from the database
// itself. The verbs run on C, while the helpers ask through Window, the client that C reports as
// its own, so a reply and its effect are checked separately.
class ReserveVerbs : public CatalogueTest {
protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // A fatal failure in the base SetUp returns only from that method, so it has to be looked up
    // here before the installation is used.
    if (HasFatalFailure())
      return;
    std::string Table = installation().DataFolder + "\\CHANNEL.SDB";
    // After the first three fields a row holds the band, the channel number and then its names.
    // Row 1 is channel 5 in band 0, while rows 4 to 6 are external inputs, with channel 0 in bands
    // 100 to 102.
    writeSuiteFile(Table, "# version: 2\r\n"
                          "1,3,0,0,5,Five,Channel 5,C5\r\n"
                          "2,3,0,0,8,Eight,Otto,Huit\r\n"
                          "3,3,0,1,20,Cable,Cable twenty\r\n"
                          "4,3,0,100,0,Video 1,Rear\r\n"
                          "5,3,0,101,0,Video 2,Front\r\n"
                          "6,3,0,102,0,DV,Digital\r\n");
    setSuiteString("ChannelDB", Table);
  }

  // "S=... E=..." for a recording From seconds after the clock, Length long.
  static std::string times(int64_t From, int64_t Length) {
    // Both ends count from the fixed start of the clock, not from where advance() has moved it.
    // The numbers have no leading zeros: in a UTC zone times(3600, 1800) gives S=2026/3/10,10:0:0
    // E=2026/3/10,10:30:0.
    KavoDateParts S = localAt(From), E = localAt(From + Length);
    return formatText("S=%d/%d/%d,%d:%d:%d E=%d/%d/%d,%d:%d:%d", S.Year, S.Month, S.Day, S.Hour, S.Minute, S.Second,
                      E.Year, E.Month, E.Day, E.Hour, E.Minute, E.Second);
  }
  bool exists(uint32_t Tape) {
    TapeInfo *Info = nullptr;
    // Every code but 0 counts as a missing tape. A record that was handed out has to go back
    // through KavoFreeTape.
    if (KavoGetTapeInfoLight(Window, Tape, &Info) != 0)
      return false;
    KavoFreeTape(Window, Info);
    return true;
  }
  std::vector<uint32_t> reservations() {
    std::vector<uint32_t> IDs;
    DWORD ID = 0;
    DWORD R = KavoFirstReserve(Window, &ID, nullptr);
    // Each step passes the last ID to get the one after it. The walk ends at a nonzero code or at
    // ID 0, so a database error looks like the end of the list.
    while (R == 0 && ID != 0) {
      IDs.push_back(ID);
      R = KavoNextReserve(Window, &ID, ID);
    }
    return IDs;
  }
  static uint32_t reserveIDOf(const Lines &Reply) {
    // 0 stands for "no reservation": it is returned for an empty reply, for several lines and for
    // an error text. The 10 below is the length of "reserveID:".
    if (Reply.size() != 1 || Reply[0].rfind("reserveID:", 0) != 0)
      return 0;
    return uint32_t(std::atoi(Reply[0].c_str() + 10));
  }
  static uint16_t channelID(uint16_t Channel, uint16_t Band) {
    uint16_t ID = 0;
    EXPECT_EQ(CHANDB_CHANDBtoKavo(Channel, Band, &ID), 0);
    return ID;
  }
  // The reply a refusal with resource text Id gets: the text, or nothing.
  static Lines resourceReply(unsigned Id) {
    std::string Text = resourceText(Id);
    return Text.empty() ? Lines{} : Lines{Text};
  }
};

TEST_F(ReserveVerbs, ArgumentsParseInBothFormsAndOtherCountsAreRefused) {
  struct Case {
    bool Repeat;
    std::string Rest; // after the tape ID
    bool Accepted;
  };
  // Slots start an hour apart and last half an hour, the first at 7200 seconds, so no accepted
  // reservation overlaps another and a refusal can only come from the argument text.
  int64_t At = 3600;
  auto slot = [&] {
    At += 3600;
    return times(At, 1800);
  };
  // The caption and even its comma may be absent, but CH= may not. RP= is refused by the plain
  // verb and required, as a number, by the repeating one. The fixed dates fail on a start time
  // without seconds and on month 300.
  const Case Cases[] = {
      {false, " " + slot() + " CH=5,Five", true},
      {false, " " + slot() + " CH=5,", true},
      {false, " " + slot() + " CH=5", true},
      {false, " " + slot(), false},
      {false, " " + slot() + " RP=1 CH=5,Five", false},
      {false, " S=2026/3/10,20:00 E=2026/3/10,21:00:00 CH=5,Five", false},
      {false, " S=2026/300/10,20:00:00 E=2026/3/10,21:00:00 CH=5,Five", false},
      {true, " " + slot() + " RP=0 CH=5,Five", true},
      {true, " " + slot() + " RP=0 CH=5", true},
      {true, " " + slot() + " CH=5,Five", false},
      {true, " " + slot() + " RP=x CH=5,Five", false},
  };
  for (const Case &Each : Cases) {
    // Each case needs its own tape, because a tape that already has a reservation is refused a
    // second one.
    uint32_t Tape = createTape(*C, " 2");
    std::string Args = " " + std::to_string(Tape) + Each.Rest;
    Lines Reply = C->run(Each.Repeat ? verbCreateReserve2 : verbCreateReserve, Args.c_str());
    if (Each.Accepted) {
      EXPECT_NE(reserveIDOf(Reply), 0u) << Args << " -> " << (Reply.empty() ? "" : Reply[0]);
    } else {
      // This is the text of an argument error, which shows that the request was turned down for
      // its form and not by the database, whose refusals read differently.
      EXPECT_EQ(Reply, Lines{"parameter error"}) << Args;
      EXPECT_TRUE(exists(Tape)) << "an unparsable request deletes nothing";
    }
  }
}

TEST_F(ReserveVerbs, NegativeChannelIsAnsweredByTheClosingLineAlone) {
  uint32_t Tape = createTape(*C, " 2");
  // The number parses, so there is no "parameter error", yet nothing is reserved and the tape
  // stays. An empty list means that the verb itself sent no line.
  EXPECT_EQ(C->run(verbCreateReserve, (" " + std::to_string(Tape) + " " + times(3600, 1800) + " CH=-1,Five").c_str()),
            Lines{});
  EXPECT_TRUE(exists(Tape));
  EXPECT_TRUE(reservations().empty());
}

TEST_F(ReserveVerbs, RepeatBitsGiveTypeAndDays) {
  struct {
    int Repeat;
    uint32_t Type, Days;
  } const Cases[] = {{0, 0, 0}, {129, 2, 1}, {0x7F, 2, 0x7F}, {128, 0, 0}};
  // The low seven bits are the days and decide the type: if one is set the type is 2, otherwise 0.
  // Bit 128 has no effect of its own: 129 is 128 + 1 and stores day 1, 0x7F repeats without it,
  // and 128 alone gives a single recording.
  int64_t At = 3600;
  for (const auto &Case : Cases) {
    uint32_t Tape = createTape(*C, " 2");
    At += 3600;
    Lines Reply = C->run(verbCreateReserve2, formatText(" %u %s RP=%d CH=5,Five", Tape, times(At, 1800).c_str(),
                                                        Case.Repeat)
                                                 .c_str());
    uint32_t ID = reserveIDOf(Reply);
    ASSERT_NE(ID, 0u) << "RP=" << Case.Repeat << ": " << (Reply.empty() ? "" : Reply[0]);
    ReserveInfo *Info = nullptr;
    // The assertion stops the test here on failure, since Info would still be null in the lines
    // below.
    ASSERT_EQ(KavoGetReserveInfo(Window, ID, &Info), 0u);
    EXPECT_EQ(Info->ReserveType, Case.Type) << "RP=" << Case.Repeat;
    EXPECT_EQ(Info->DayField, Case.Days) << "RP=" << Case.Repeat;
    EXPECT_EQ(Info->TapeID, Tape);
    KavoFreeReserve(Window, Info);
  }
}

TEST_F(ReserveVerbs, CaptionFindsTheChannelByCaptionOrFurtherName) {
  struct {
    const char *Channel; // after "CH="
    int Expected;        // -1: the channel of (5, band 0), -2: (8, 0), -3: external input band 100
  } const Cases[] = {
      {"3,Five", -1},      {"3,C5", -1},     {"3,Channel 5", -1}, {"3,Huit", -2},   {"3,Otto", -2},
      {"3,Video 1", -3},   {"3,Nothing", 3}, {"3,Channel", 3},    {"3,five", 3},    {"3", 3},
      {"3,", 3},           {"77,Rear", -3},
  };
  int64_t At = 3600;
  for (const auto &Case : Cases) {
    uint32_t Tape = createTape(*C, " 2");
    At += 3600;
    Lines Reply =
        C->run(verbCreateReserve, formatText(" %u %s CH=%s", Tape, times(At, 1800).c_str(), Case.Channel).c_str());
    ASSERT_NE(reserveIDOf(Reply), 0u) << Case.Channel << ": " << (Reply.empty() ? "" : Reply[0]);
    // Expected IDs are worked out at run time because they come from the channel library. The
    // negative markers cannot be mistaken for an ID, which is an unsigned 16-bit number.
    int Want = Case.Expected == -1   ? channelID(5, 0)
               : Case.Expected == -2 ? channelID(8, 0)
               : Case.Expected == -3 ? channelID(0, 100)
                                     : Case.Expected;
    TapeInfo *Info = nullptr;
    ASSERT_EQ(KavoGetTapeInfoLight(Window, Tape, &Info), 0u);
    EXPECT_EQ(int(Info->Channel), Want) << Case.Channel;
    KavoFreeTape(Window, Info);
  }
}

TEST_F(ReserveVerbs, RefusedReservationDeletesOnlyTheFreshEmptyTapeOfThisConnection) {
  std::string Soon = times(60, 1800); // less than 180 s ahead: 4010
  // This connection has a client window and a CatalogueState of its own. The window belongs to the
  // fixture, which closes it in TearDown, after this local object is gone.
  ScriptedConnection Other(newClientWindow());

  uint32_t Fresh = createTape(*C, " 2 N=fresh");
  EXPECT_EQ(C->run(verbCreateReserve, formatText(" %u %s CH=5,Five", Fresh, Soon.c_str()).c_str()),
            resourceReply(ids::ReservationRefused));
  EXPECT_FALSE(exists(Fresh)) << "the tape made for the reservation goes";

  uint32_t Foreign = createTape(Other, " 2 N=another client's");
  EXPECT_EQ(C->run(verbCreateReserve, formatText(" %u %s CH=5,Five", Foreign, Soon.c_str()).c_str()),
            resourceReply(ids::ReservationRefused));
  EXPECT_TRUE(exists(Foreign)) << "a tape of another connection stays";

  DWORD Direct = 0;
  // The tape is created by the same database client but past the verb, so belonging to the same
  // client is not enough to have it deleted.
  ASSERT_EQ(KavoCreateTape(Window, &Direct, "made elsewhere", 1, "test", 0, 2), 0u);
  C->run(verbCreateReserve, formatText(" %u %s CH=5,Five", unsigned(Direct), Soon.c_str()).c_str());
  EXPECT_TRUE(exists(Direct)) << "a tape not made through the verb stays";

  // A tape whose reservation was made keeps it when a later request fails.
  uint32_t Booked = createTape(*C, " 2 N=booked");
  uint32_t First = reserveIDOf(C->run(verbCreateReserve, formatText(" %u %s CH=5,Five", Booked,
                                                                    times(7200, 1800).c_str())
                                                             .c_str()));
  ASSERT_NE(First, 0u);
  // The new slot is far ahead and clear of the first, which ends at 9000 seconds. What differs
  // from the accepted request is that the tape is already booked.
  Lines Again = C->run(verbCreateReserve, formatText(" %u %s CH=5,Five", Booked, times(20000, 1800).c_str()).c_str());
  EXPECT_EQ(reserveIDOf(Again), 0u);
  EXPECT_TRUE(exists(Booked));
  // The exact list also proves that none of the refused requests above left a reservation behind.
  EXPECT_EQ(reservations(), std::vector<uint32_t>{First});

  // Another database refusal answers with its code and deletes the fresh tape.
  uint32_t Backwards = createTape(*C, " 2 N=backwards");
  // The end lies 1000 seconds before the start. The start itself is far enough ahead that the 180
  // second limit cannot be the cause of the refusal.
  KavoDateParts S = localAt(9000), E = localAt(8000);
  Lines Reply = C->run(verbCreateReserve,
                       formatText(" %u S=%d/%d/%d,%d:%d:%d E=%d/%d/%d,%d:%d:%d CH=5,Five", Backwards, S.Year, S.Month,
                                  S.Day, S.Hour, S.Minute, S.Second, E.Year, E.Month, E.Day, E.Hour, E.Minute,
                                  E.Second)
                           .c_str());
  EXPECT_EQ(Reply, Lines{"Error (4008)"});
  EXPECT_FALSE(exists(Backwards));
}

TEST_F(ReserveVerbs, RefusedReservationKeepsAFreshTapeThatHoldsMovieData) {
  uint32_t Tape = createTape(*C, " 2 N=uploaded");
  TapeInfo *Open = nullptr;
  ASSERT_EQ(KavoOpenTape(Window, &Open, Tape, 1), 0u);
  const BYTE Data[4096] = {0, 0, 1, 0xBA};
  ULONGLONG Written = 0;
  ASSERT_EQ(KavoWriteMovieData(Window, Data, sizeof Data, 0, &Written, Open), 0u);
  ASSERT_EQ(KavoCloseTape(Window, Open), 0u);

  // The slot is an hour ahead and the channel is in the table, so the refusal comes from the tape.
  // It was made through the verb on this connection and has no reservation, which leaves its data
  // as the only thing that keeps it from deletion.
  Lines Reply = C->run(verbCreateReserve, formatText(" %u %s CH=5,Five", Tape, times(3600, 1800).c_str()).c_str());
  EXPECT_EQ(reserveIDOf(Reply), 0u);
  EXPECT_TRUE(exists(Tape)) << "recorded data is never deleted for a failed reservation";
}

TEST_F(ReserveVerbs, ReservationListsInBothForms) {
  EXPECT_EQ(C->run(verbGetReserveList), Lines{});
  EXPECT_EQ(C->run(verbGetCReserveList), Lines{});

  uint32_t Tape = createTape(*C, " 2 N=Evening news");
  // The odd 5 seconds tell the two lists apart: a recording that ends at 10:30:05 is shown as
  // 10:30 in the short form and in full in the long one.
  KavoDateParts S = localAt(3600), E = localAt(3600 + 1805);
  // Creating the tape may have logged something too, so the count below has to start from nothing.
  C->Logged.clear();
  uint32_t ID = reserveIDOf(C->run(verbCreateReserve2, formatText(" %u %s RP=129 CH=5,Five", Tape,
                                                                   times(3600, 1805).c_str())
                                                            .c_str()));
  ASSERT_NE(ID, 0u);
  EXPECT_EQ(C->Logged.size(), 1u) << "the new timer recording is logged";

  EXPECT_EQ(C->run(verbGetReserveList),
            Lines{formatText("reserve-list:%u %u S=%d/%02d/%02d,%02d:%02d E=%d/%02d/%02d,%02d:%02d N=Evening news", ID,
                             Tape, S.Year, S.Month, S.Day, S.Hour, S.Minute, E.Year, E.Month, E.Day, E.Hour,
                             E.Minute)});
  // RP=129 comes back as RP=1, the day bits without bit 128. CH= carries the database's channel
  // ID, not the requested 5, and the name moves to a line of its own. The space after the caption
  // is part of the reply.
  EXPECT_EQ(C->run(verbGetCReserveList),
            (Lines{formatText("reserve-list:%u %u S=%d/%02d/%02d,%02d:%02d:%02d E=%d/%02d/%02d,%02d:%02d:%02d RP=1 S "
                              "CH=%d,\"Five\" ",
                              ID, Tape, S.Year, S.Month, S.Day, S.Hour, S.Minute, S.Second, E.Year, E.Month, E.Day,
                              E.Hour, E.Minute, E.Second, channelID(5, 0)),
                   "N=Evening news"}));
}

TEST_F(ReserveVerbs, GetChannelListsTheTableWithTheInputBands) {
  // Input bands are shown as 99 minus the band, so 100 becomes -1 and 102 becomes -3, while band 1
  // keeps its channel number 20. The outer parentheses keep the macro from splitting the list at
  // its commas.
  EXPECT_EQ(C->run(verbGetChannel), (Lines{"CH-DB:5,Five,Channel 5,C5", "CH-DB:8,Eight,Otto,Huit",
                                           "CH-DB:20,Cable,Cable twenty", "CH-DB:-1,Video 1,Rear",
                                           "CH-DB:-2,Video 2,Front", "CH-DB:-3,DV,Digital"}));
}

TEST_F(ReserveVerbs, TimerRecordingManagerStartsFromTheRegistryPathAlone) {
  std::string Marker = rootHostPath() + "/fake_schedmgr.out";
  // The program is a host file, named here as the suite would name it: on drive Z: and with
  // backslashes.
  std::string Program = "Z:" + std::string(TAVISK_TEST_DIR) + "/tvserver_fake_schedmgr";
  std::replace(Program.begin(), Program.end(), '/', '\\');
  setSuiteString("rostrelpath", Program);

  uint32_t Tape = createTape(*C, " 2");
  // In a command line the quote would end a quoted argument and the ampersands would start another
  // command, so this caption shows whether request text gets into the start of the program.
  std::string Hostile = "x\" & touch pwned & \"";
  ASSERT_NE(reserveIDOf(C->run(verbCreateReserve, formatText(" %u %s CH=5,%s", Tape, times(3600, 1800).c_str(),
                                                              Hostile.c_str())
                                                       .c_str())),
            0u);
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfoLight(Window, Tape, &Info), 0u);
  EXPECT_STREQ(Info->Caption, Hostile.c_str()) << "the caption is stored as it came, as data";
  KavoFreeTape(Window, Info);
  std::string Seen;
  // The program runs on its own, so its output is awaited for up to 100 times 50 ms, or 5 seconds.
  // A file that does not exist yet reads as empty text and keeps the loop going.
  for (int Wait = 0; Wait < 100 && Seen.empty(); ++Wait) {
    Sleep(50);
    std::ifstream In(Marker);
    std::stringstream Text;
    Text << In.rdbuf();
    Seen = Text.str();
  }
  EXPECT_EQ(Seen, "arguments 0\n") << "the program runs with no argument from the request";

  // While the manager's mutex exists it counts as running: no second start.
  std::remove(Marker.c_str());
  // The mutex is not owned, as its existence is what counts. The handle must stay open until after
  // the check, because the name disappears with its last handle.
  HANDLE Running = CreateMutex(nullptr, FALSE, "schedmgr_is_Now_Running.");
  ASSERT_NE(Running, nullptr);
  uint32_t Second = createTape(*C, " 2");
  ASSERT_NE(reserveIDOf(C->run(verbCreateReserve, formatText(" %u %s CH=5,Five", Second, times(9000, 1800).c_str())
                                                       .c_str())),
            0u);
  // A start that must not happen cannot be waited for, so the test allows it half a second to show
  // itself.
  Sleep(500);
  EXPECT_FALSE(std::ifstream(Marker).good());
  CloseHandle(Running);
}

// No channel table is set up (and no area set-up program to make one).
class ReserveWithoutChannelTable : public CatalogueTest {};

TEST_F(ReserveWithoutChannelTable, ChannelNumberOfTheRequestIsKept) {
  Lines Listed = C->run(verbGetChannel);
  ASSERT_EQ(Listed.size(), 1u);
  // Only the beginning is compared: the code has to be negative, but its value is left open.
  EXPECT_EQ(Listed[0].rfind("error open SH-DB (-", 0), 0u) << Listed[0];

  uint32_t Tape = createTape(*C, " 2");
  KavoDateParts S = localAt(3600), E = localAt(5400);
  Lines Reply = C->run(verbCreateReserve, formatText(" %u S=%d/%d/%d,%d:%d:%d E=%d/%d/%d,%d:%d:%d CH=12,Five", Tape,
                                                     S.Year, S.Month, S.Day, S.Hour, S.Minute, S.Second, E.Year,
                                                     E.Month, E.Day, E.Hour, E.Minute, E.Second)
                                              .c_str());
  ASSERT_EQ(Reply.size(), 1u);
  EXPECT_EQ(Reply[0].rfind("reserveID:", 0), 0u) << Reply[0];
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfoLight(Window, Tape, &Info), 0u);
  // Without a table the caption "Five" cannot be looked up, so the 12 goes to the tape unchanged.
  EXPECT_EQ(Info->Channel, 12);
  KavoFreeTape(Window, Info);
}

// A model that does not record tape quality 1: a reservation of such a
// tape records in the quality the model has for the same grade.
class ReserveOnAnotherModel : public ReserveVerbs {
protected:
  // The base SetUp calls this after the machine exists and before the libraries are attached, so
  // the changed table is the one they read.
  void beforeAttach() override {
    std::string Suite = installation().InstallFolder;
    std::replace(Suite.begin(), Suite.end(), '\\', '/');
    // The install folder begins with a drive such as C:, and substr(2) cuts those two characters
    // off to leave the path below drives/C.
    std::string Path = rootHostPath() + "/drives/C" + Suite.substr(2) + "/qualtab.mdi";
    std::ifstream In(Path, std::ios::binary);
    ASSERT_TRUE(In.good()) << Path;
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    In.close();
    size_t At = Text.find("[RecTQ]");
    ASSERT_NE(At, std::string::npos);
    size_t End = Text.find("TQ4=4", At);
    ASSERT_NE(End, std::string::npos);
    // The 5 is the length of "TQ4=4", so the old entries go up to and including that text. The new
    // list holds qualities 0, 2, 3 and 4 and leaves out 1.
    Text.replace(At, End + 5 - At, "[RecTQ]\nNum=4\nDefaultTQ=2\nTQ0=0\nTQ1=2\nTQ2=3\nTQ3=4");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the libraries are attached.
    std::ofstream(Path, std::ios::binary) << Text;
  }
};

TEST_F(ReserveOnAnotherModel, ReservationIsRewrittenToTheRecordedQualityAndKeepsItsRepeat) {
  // Turning quality 1 into its grade and back must give 0 here. Otherwise the table change did not
  // take effect and the checks below would prove nothing.
  ASSERT_EQ(QualtabMQtoTQ(QualtabTQtoMQ(1)), 0) << "the changed model records grade LP as quality 0";
  uint32_t Tape = createTape(*C, " 1");
  uint32_t ID = reserveIDOf(C->run(verbCreateReserve2, formatText(" %u %s RP=129 CH=5,Five", Tape,
                                                                   times(3600, 1800).c_str())
                                                            .c_str()));
  ASSERT_NE(ID, 0u);
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfoLight(Window, Tape, &Info), 0u);
  EXPECT_EQ(Info->Quality, 0u);
  KavoFreeTape(Window, Info);
  ReserveInfo *Reservation = nullptr;
  ASSERT_EQ(KavoGetReserveInfo(Window, ID, &Reservation), 0u);
  // Rewriting the tape from quality 1 to 0 must not lose the repeat: RP=129 still gives type 2 and
  // day 1.
  EXPECT_EQ(Reservation->ReserveType, 2u);
  EXPECT_EQ(Reservation->DayField, 1u);
  KavoFreeReserve(Window, Reservation);
}

} // namespace
} // namespace tvserver::test
