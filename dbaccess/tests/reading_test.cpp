// Reading methods, through the virtual table and through Invoke.
#include "dbaccess_fixture.h"

#include "platform/kernel/testing.h"

#include <cstring>

namespace dbaccess::test {
namespace {

// Checks the methods that read a capsule: texts, sizes, data, dates and yes-or-no questions. SetUp
// makes one tape with known values and opens it, and most tests ask about that handle or about
// capsules they add themselves. call() sends the same request either straight through the virtual
// table or through Invoke, and loops over both ways expect equal outcomes. The last two tests
// bring in writing: one reads a capsule while another object records it, the other closes
// playlists and looks at what the database then holds.
class Reading : public DbaccessTest {
protected:
  void SetUp() override {
    DbaccessTest::SetUp();
    if (HasFatalFailure())
      return;
    // The tests count on these sizes: ten bytes of movie data whose digits name their own offsets,
    // and 400 bytes of index data.
    News = makeTape("News at nine", "0123456789", std::string(400, 'i'), 2);
    KavoSetTapeSource(Me, News, 12, "Channel Twelve");
    KavoSetTapeMemo(Me, News, "a memo");
    KavoSetTapeBestIndex(Me, News, 42);
    KavoSetTapeLength(Me, News, 61000);
    Object = make();
    LONG Result = 0;
    ASSERT_EQ(Object->OpenVideoCapsule(LONG(News), &Handle, &Result), S_OK);
  }
  void TearDown() override {
    // Releases the object, and with it the capsules it has open, before the base fixture takes
    // down its own setup.
    Object.reset();
    DbaccessTest::TearDown();
  }

  // Calls method Id with Args (pResult last, added here) by its slot in the
  // virtual table or by Invoke. Every parameter is a 32-bit value or a
  // pointer; both travel in one integer register each.
  Outcome call(bool ByInvoke, DISPID Id, std::vector<intptr_t> Args, std::vector<bool> IsPointer) {
    // No method is expected to answer -7, so a result that was never written is noticed.
    LONG Result = -7;
    if (ByInvoke) {
      std::vector<VARIANT> Values;
      // IsPointer must have one entry for each argument. A pointer goes in by reference at full
      // width, a text buffer too, under the LONG type; anything else is cut to a 32-bit value.
      for (size_t I = 0; I < Args.size(); ++I)
        Values.push_back(IsPointer[I] ? ref(reinterpret_cast<LONG *>(Args[I])) : value(LONG(Args[I])));
      VARIANT Out;
      VariantInit(&Out);
      HRESULT Hr = invoke(Object.get(), Id, Values, &Out);
      EXPECT_EQ(Out.vt, VT_I4);
      return {Hr, Out.lVal};
    }
    // The object begins with the pointer to its table. IUnknown takes three slots and IDispatch
    // four, so slots 0 to 6 are taken and the method with dispid 1 is at 6 + 1. This holds only
    // while the dispids count up from 1 in the order in which the interface declares its methods.
    void *Slot = (*reinterpret_cast<void ***>(Object.get()))[6 + Id];
    IQvxserviceRtn4 *Self = Object.get();
    // Stays E_FAIL if more than three arguments are passed, as the switch has no call for them.
    HRESULT Hr = E_FAIL;
    switch (Args.size()) {
    case 0:
      Hr = reinterpret_cast<HRESULT (*)(void *, LONG *)>(Slot)(Self, &Result);
      break;
    case 1:
      Hr = reinterpret_cast<HRESULT (*)(void *, intptr_t, LONG *)>(Slot)(Self, Args[0], &Result);
      break;
    case 2:
      Hr = reinterpret_cast<HRESULT (*)(void *, intptr_t, intptr_t, LONG *)>(Slot)(Self, Args[0], Args[1], &Result);
      break;
    case 3:
      Hr = reinterpret_cast<HRESULT (*)(void *, intptr_t, intptr_t, intptr_t, LONG *)>(Slot)(Self, Args[0], Args[1],
                                                                                             Args[2], &Result);
      break;
    }
    return {Hr, Result};
  }

  DWORD News = 0;
  LONG Handle = 0;
  Ref<IQvxserviceRtn4> Object;
};

TEST_F(Reading, BufferCopiesOfNameTypeChannelAndMemo) {
  // Lengths count the closing null, so the 12 characters of "News at nine" need 13. Name, channel
  // and memo leave a sufficient length alone; a short one gives S_OK with result 0 and is set to
  // the size needed. The movie type differs twice: it reports its size on success as well, 64
  // becoming 13, and a short buffer gives S_FALSE.
  const struct {
    DISPID Id;
    LONG Length;
    Outcome Expected;
    LONG LengthAfter;
    const char *Text; // copied, or null for nothing copied
  } Cases[] = {
      {DISPID_GetCapsuleName, 64, {S_OK, 1}, 64, "News at nine"},
      {DISPID_GetCapsuleName, 13, {S_OK, 1}, 13, "News at nine"},
      {DISPID_GetCapsuleName, 12, {S_OK, 0}, 13, nullptr},
      {DISPID_GetCapsuleName, 0, {S_OK, 0}, 13, nullptr},
      {DISPID_GetCapsuleName, -5, {S_OK, 0}, 13, nullptr},
      {DISPID_GetMovieType, 64, {S_OK, 1}, 13, "MPEG2 NORMAL"},
      {DISPID_GetMovieType, 12, {S_FALSE, 0}, 13, nullptr},
      {DISPID_GetChannel, 15, {S_OK, 1}, 15, "Channel Twelve"},
      {DISPID_GetChannel, 14, {S_OK, 0}, 15, nullptr},
      {DISPID_GetMemo, 7, {S_OK, 1}, 7, "a memo"},
      {DISPID_GetMemo, 6, {S_OK, 0}, 7, nullptr},
  };
  for (bool ByInvoke : {false, true}) {
    for (const auto &C : Cases) {
      char Text[80];
      // The fill shows whether anything was copied: after a refusal the first byte must still be
      // '#'.
      std::memset(Text, '#', sizeof Text);
      // A copy for each call, since the method writes to it and the row is used again for the
      // second way of calling.
      LONG Length = C.Length;
      Outcome Got = call(ByInvoke, C.Id, {Handle, intptr_t(Text), intptr_t(&Length)}, {false, true, true});
      std::string Where = "dispid " + std::to_string(C.Id) + " length " + std::to_string(C.Length) +
                          (ByInvoke ? " by Invoke" : " by slot");
      EXPECT_EQ(Got, C.Expected) << Where;
      EXPECT_EQ(Length, C.LengthAfter) << Where;
      if (C.Text)
        EXPECT_STREQ(Text, C.Text) << Where;
      else
        EXPECT_EQ(Text[0], '#') << Where;
    }
  }
}

TEST_F(Reading, MovieTypeTextsByQuality) {
  // TQ5: a model quality 2 of width 480; TQ6 will be forgotten.
  setQualityTable({"ModelQuality=2\nMuxBitrate=3000000\nImageWidth=480\nImageHeight=480\nContentsType=2",
                   "ModelQuality=2\nMuxBitrate=3000000\nImageWidth=720"});
  // Qualities 0 and 1 share a text, and so do 3 and 4. Quality 5 gets its text from the width of
  // 480 in the table above, and the last row is a playlist, whatever its quality.
  const struct {
    DWORD Quality, Type;
    const char *Text;
  } Cases[] = {{0, 0, "MPEG1 VCD"}, {1, 0, "MPEG1 VCD"},  {2, 0, "MPEG2 NORMAL"}, {3, 0, "MPEG2 HIGH"},
               {4, 0, "MPEG2 HIGH"}, {5, 0, "MPEG2 480"}, {6, 0, "Unknown"},      {1, 1, "PlayList"}};
  // Filled in the order of the rows, so that Handles[I] belongs to Cases[I] further down.
  std::vector<LONG> Handles;
  for (const auto &C : Cases) {
    DWORD Tape = makeTape("type " + std::to_string(C.Quality) + " " + std::to_string(C.Type),
                          C.Type ? "" : "movie", "", C.Quality, C.Type);
    LONG H = 0, Result = 0;
    if (C.Type == 1) {
      std::string Name = "list for type";
      ASSERT_EQ(Object->CreatePlaylist(buffer(Name), 0, &H, &Result), S_OK);
    } else {
      ASSERT_EQ(Object->OpenVideoCapsule(LONG(Tape), &H, &Result), S_OK) << C.Quality;
    }
    Handles.push_back(H);
  }
  // The quality tables lose TQ6.
  setQualityTable({"ModelQuality=2\nMuxBitrate=3000000\nImageWidth=480\nImageHeight=480\nContentsType=2"});
  for (size_t I = 0; I < std::size(Cases); ++I) {
    char Text[32] = {};
    LONG Length = sizeof Text, Result = 0;
    EXPECT_EQ(Object->GetMovieType(Handles[I], buffer(Text), &Length, &Result), S_OK);
    EXPECT_STREQ(Text, Cases[I].Text) << Cases[I].Quality;
    // The length comes back as the exact size with the null, not as the 32 offered.
    EXPECT_EQ(Length, LONG(std::strlen(Cases[I].Text) + 1));
  }
}

TEST_F(Reading, LineStandardFollowsTheRecordingQuality) {
  // The installed qualities are the 525-line ones of a region 1 machine;
  // TQ5 a 625-line quality.
  setQualityTable({"ModelQuality=2\nMuxBitrate=8000000\nImageWidth=720\nImageHeight=576\nColorStandard=1\n"
                   "FramerateCode=3"});
  for (DWORD Quality = 0; Quality <= 5; ++Quality) {
    // The loop covers the installed qualities 0 to 4 and the added 5. The two questions must give
    // opposite answers for each of them.
    const bool Lines625 = Quality == 5;
    DWORD Tape = makeTape("standard " + std::to_string(Quality), "movie", "", Quality);
    LONG H = 0, Result = 0;
    ASSERT_EQ(Object->OpenVideoCapsule(LONG(Tape), &H, &Result), S_OK) << Quality;
    for (bool ByInvoke : {false, true}) {
      EXPECT_EQ(call(ByInvoke, DISPID_IsPAL, {H}, {false}), (Outcome{S_OK, Lines625 ? 1 : 0})) << "TQ" << Quality;
      EXPECT_EQ(call(ByInvoke, DISPID_IsNTSC, {H}, {false}), (Outcome{S_OK, Lines625 ? 0 : 1})) << "TQ" << Quality;
    }
    // Closed in every round, so the handles do not pile up on the object.
    Object->CloseVideoCapsule(H, &Result);
  }
}

TEST_F(Reading, DataSeekSizesAndEndOfData) {
  for (bool ByInvoke : {false, true}) {
    char Data[16] = {};
    LONG Count = 4;
    // Both rounds use the same handle, and the first one leaves it at another position. Starting
    // with a seek makes them independent of each other.
    EXPECT_EQ(call(ByInvoke, DISPID_SeekMovie, {Handle, 3, 0}, {false, false, false}), (Outcome{S_OK, 1}));
    EXPECT_EQ(call(ByInvoke, DISPID_ReadMovie, {Handle, intptr_t(Data), intptr_t(&Count)}, {false, true, true}),
              (Outcome{S_OK, 1}));
    EXPECT_EQ(std::string(Data, 4), "3456");
    // Count goes in as the room and comes back as the bytes read. The seek to 3 and the read of 4
    // leave the position at 7, so three of the ten bytes remain.
    Count = 16;
    EXPECT_EQ(call(ByInvoke, DISPID_ReadMovie, {Handle, intptr_t(Data), intptr_t(&Count)}, {false, true, true}),
              (Outcome{S_OK, 1}));
    EXPECT_EQ(Count, 3) << "the rest of the data";
    Count = 16;
    EXPECT_EQ(call(ByInvoke, DISPID_ReadMovie, {Handle, intptr_t(Data), intptr_t(&Count)}, {false, true, true}),
              (Outcome{S_OK, 1}));
    // The end of the data is no failure: the call still answers S_OK and 1, and only the count of
    // 0 tells.
    EXPECT_EQ(Count, 0) << "end of data";
    // A seek past the end is the database's refusal.
    EXPECT_EQ(call(ByInvoke, DISPID_SeekMovie, {Handle, 11, 0}, {false, false, false}), (Outcome{S_FALSE, 0}));
    // The refusal itself says only S_FALSE and 0; the reason has to be fetched from the object.
    LONG Error = 0;
    Object->GetDbLastError(&Error);
    EXPECT_NE(Error, 0);

    // Set to -1 so that both halves are seen to be written, the high one as 0.
    LONG Low = -1, High = -1;
    EXPECT_EQ(call(ByInvoke, DISPID_GetMovieByte, {Handle, intptr_t(&Low), intptr_t(&High)}, {false, true, true}),
              (Outcome{S_OK, 1}));
    EXPECT_EQ(Low, 10);
    EXPECT_EQ(High, 0);
    EXPECT_EQ(call(ByInvoke, DISPID_GetIndexByte, {Handle, intptr_t(&Low), intptr_t(&High)}, {false, true, true}),
              (Outcome{S_OK, 1}));
    EXPECT_EQ(Low, 400);
    // Two bytes before the end of the 400, so a read with room for 16 returns 2.
    EXPECT_EQ(call(ByInvoke, DISPID_SeekIndex, {Handle, 398, 0}, {false, false, false}), (Outcome{S_OK, 1}));
    Count = 16;
    EXPECT_EQ(call(ByInvoke, DISPID_ReadIndex, {Handle, intptr_t(Data), intptr_t(&Count)}, {false, true, true}),
              (Outcome{S_OK, 1}));
    EXPECT_EQ(Count, 2);
    // List data of a movie capsule: refused by the database.
    Count = 4;
    EXPECT_EQ(call(ByInvoke, DISPID_ReadPlaylist, {Handle, intptr_t(Data), intptr_t(&Count)}, {false, true, true}),
              (Outcome{S_FALSE, 0}));
    // A refused read sets the count to 0 and does not leave the 4 that was asked for.
    EXPECT_EQ(Count, 0);
  }
}

TEST_F(Reading, PlainAnswers) {
  LONG Value = -1, Result = 0;
  EXPECT_EQ(Object->GetMovieLength(Handle, &Value, &Result), S_OK);
  EXPECT_EQ(Value, 61000);
  EXPECT_EQ(Object->GetBestIndex(Handle, &Value, &Result), S_OK);
  EXPECT_EQ(Value, 42);
  EXPECT_EQ(Result, 1);

  KavoDateParts Date{2026, 7, 4, 21, 30, 15, 0};
  ASSERT_EQ(KavoSetTapeRecordDate(Me, News, Date), 0u);
  LONG Reopened = 0;
  // SetUp opened its handle before the record date was set, so the tape is opened again and the
  // new handle is asked.
  ASSERT_EQ(Object->OpenVideoCapsule(LONG(News), &Reopened, &Result), S_OK);
  LONG Seconds = 0;
  EXPECT_EQ(Object->GetMovieRecDate(Reopened, &Seconds, &Result), S_OK);
  // Back to local time, the record date again.
  int64_t Ticks = int64_t(uint32_t(Seconds)) * 10000000 + 116444736000000000LL;
  // The seconds count from 1970 in UTC and a FILETIME counts steps of 100 ns from 1601, hence the
  // factor of 10000000 and the added constant. Going through uint32_t keeps dates after 2038
  // positive.
  FILETIME Utc{DWORD(Ticks), DWORD(Ticks >> 32)};
  SYSTEMTIME UtcParts{}, Local{};
  ASSERT_TRUE(FileTimeToSystemTime(&Utc, &UtcParts));
  // The null stands for the current time zone, so the comparison with 21:30:15 works whatever zone
  // the machine is set to.
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &UtcParts, &Local));
  EXPECT_EQ(Local.wYear, 2026);
  EXPECT_EQ(Local.wMonth, 7);
  EXPECT_EQ(Local.wDay, 4);
  EXPECT_EQ(Local.wHour, 21);
  EXPECT_EQ(Local.wMinute, 30);
  EXPECT_EQ(Local.wSecond, 15);
}

TEST_F(Reading, Questions) {
  DWORD Vcd = makeTape("vcd", "m", "", 0);
  DWORD Locked = makeTape("locked", "m", "", 3);
  ASSERT_EQ(KavoSetTapePassword(Me, Locked, "secret"), 0u);
  LONG Result = 0, VcdHandle = 0, LockedHandle = 0;
  ASSERT_EQ(Object->OpenVideoCapsule(LONG(Vcd), &VcdHandle, &Result), S_OK);
  // A locked tape is opened by its owner only through its password; the
  // record says so all the same.
  Object->OpenVideoCapsule(LONG(Locked), &LockedHandle, &Result);
  std::string Name = "a list";
  LONG ListHandle = 0;
  ASSERT_EQ(Object->CreatePlaylist(buffer(Name), 0, &ListHandle, &Result), S_OK);

  // The rows point to the handle variables, which therefore have to be filled in before the loop.
  // The fixture's capsule has quality 2 and counts as MPEG-2, the one of quality 0 as MPEG-1, and
  // a playlist is not MPEG-2.
  const struct {
    DISPID Id;
    LONG *H;
    LONG Expected;
  } Cases[] = {
      {DISPID_IsMpeg2, &Handle, 1},       {DISPID_IsMpeg1, &Handle, 0},        {DISPID_IsMpeg1, &VcdHandle, 1},
      {DISPID_IsMpeg2, &ListHandle, 0},   {DISPID_IsPlayList, &ListHandle, 1}, {DISPID_IsPlayList, &Handle, 0},
      {DISPID_IsPasswordLock, &Handle, 0}, {DISPID_IsNoMovie, &Handle, 0},     {DISPID_IsPAL, &Handle, 0},
      {DISPID_IsNTSC, &Handle, 1},        {DISPID_IsRecordingNow, &Handle, 0}, {DISPID_IsError, &Handle, 0},
  };
  for (bool ByInvoke : {false, true})
    for (const auto &C : Cases)
      EXPECT_EQ(call(ByInvoke, C.Id, {*C.H}, {false}), (Outcome{S_OK, C.Expected})) << "dispid " << C.Id;
  if (LockedHandle) {
    EXPECT_EQ(call(false, DISPID_IsPasswordLock, {LockedHandle}, {false}), (Outcome{S_OK, 1}));
  }

  // A playlist has no channel.
  char Text[8] = "xxxxxxx";
  LONG Length = 8;
  // Having no channel is a success with length 0, not a refusal.
  EXPECT_EQ(Object->GetChannel(ListHandle, buffer(Text), &Length, &Result), S_OK);
  EXPECT_EQ(Result, 1);
  EXPECT_EQ(Length, 0);
  // Only the first four bytes are cleared. The eight compared are those zeros, three of the x
  // characters left in place and the closing null, which the literal supplies itself.
  EXPECT_EQ(std::memcmp(Text, "\0\0\0\0xxx", 8), 0);

  // IsError with a closed handle: S_FALSE and pResult 1.
  ASSERT_EQ(Object->CloseVideoCapsule(Handle, &Result), S_OK);
  // Here 1 is the answer although the call fails, while IsMpeg2 gives 0 for the same handle. These
  // checks close the fixture's handle and so come after everything that needs it.
  EXPECT_EQ(call(false, DISPID_IsError, {Handle}, {false}), (Outcome{S_FALSE, 1}));
  EXPECT_EQ(call(true, DISPID_IsError, {Handle}, {false}), (Outcome{S_FALSE, 1}));
  EXPECT_EQ(call(false, DISPID_IsMpeg2, {Handle}, {false}), (Outcome{S_FALSE, 0}));
}

TEST_F(Reading, TheSizeGrowsWhileTheCapsuleIsRecorded) {
  // A second object does the recording, so the reader sees only what reaches the database and not
  // the writer's own state.
  Ref<IQvxserviceRtn4> Writer = make();
  std::string Name = "recording";
  LONG Write = 0, Result = 0;
  ASSERT_EQ(Writer->CreateMpeg1VidoeCapsule(buffer(Name), 0, &Write, &Result), S_OK);
  std::string Block(1000, 'x');
  LONG Count = 1000;
  ASSERT_EQ(Writer->WriteMpeg1Movie(Write, buffer(Block), &Count, &Result), S_OK);

  DWORD TapeID = 0;
  KavoQueryTapeName(Me, &TapeID, "recording", 1);
  // The capsule is looked up by name to get its ID; an ID still 0 means that it was not found.
  ASSERT_NE(TapeID, 0u);
  LONG Read = 0;
  // Opened once, during the recording, and kept: the sizes below must grow without opening the
  // capsule again.
  ASSERT_EQ(Object->OpenVideoCapsule(LONG(TapeID), &Read, &Result), S_OK);
  EXPECT_EQ(Object->IsRecordingNow(Read, &Result), S_OK);
  EXPECT_EQ(Result, 1);
  // The writer stamps what it wrote every few seconds of the clock.
  LONG Sizes[2] = {};
  for (int Step = 0; Step < 2; ++Step) {
    // The clock is moved on before each write, so that each one is due for a stamp. With the first
    // block of 1000 bytes already there, the two rounds must show 2000 and 3000.
    tavisk::kernel::setTestClockOffset(int64_t(Step + 1) * 30000000);
    Count = 1000;
    ASSERT_EQ(Writer->WriteMpeg1Movie(Write, buffer(Block), &Count, &Result), S_OK);
    LONG High = 0;
    EXPECT_EQ(Object->GetMovieByte(Read, &Sizes[Step], &High, &Result), S_OK);
  }
  // Back to the real clock before the recording is closed.
  tavisk::kernel::clearTestClock();
  EXPECT_EQ(Sizes[0], 2000);
  EXPECT_EQ(Sizes[1], 3000);
  ASSERT_EQ(Writer->CloseWritableVideoCapsule(Write, 1000, &Result), S_OK);
  LONG Low = 0, High = 0;
  EXPECT_EQ(Object->GetMovieByte(Read, &Low, &High, &Result), S_OK);
  EXPECT_EQ(Low, 3000) << "the size stored at the close";
}

// Low byte first. The string is built from a list of characters, so zero bytes are kept; a C
// string would end at the first of them.
std::string le32(uint32_t V) { return std::string{char(V), char(V >> 8), char(V >> 16), char(V >> 24)}; }
std::string le16(uint16_t V) { return std::string{char(V), char(V >> 8)}; }

// The head takes 24 bytes: the magic, a zero, the length, two 16-bit numbers of which the second
// is the count of scenes, and 8 filler bytes. Each scene adds 4 + 4 + 88 = 96, so a list of two
// has 216. Both magics must have at least four characters, as exactly four are copied.
std::string listData(const char *Magic, uint32_t Length, const std::vector<std::pair<const char *, DWORD>> &Scenes) {
  std::string Data = std::string(Magic, 4) + le32(0) + le32(Length) + le16(1) + le16(uint16_t(Scenes.size()));
  Data += std::string(8, 'e');
  for (const auto &[SceneMagic, Tape] : Scenes)
    Data += std::string(SceneMagic, 4) + le32(Tape) + std::string(88, 's');
  return Data;
}

TEST_F(Reading, ClosingAPlaylistRecordsItsTapesAndLength) {
  DWORD First = makeTape("first", "m"), Second = makeTape("second", "m");
  // The head and the scenes are judged separately. A wrong head gives error 0xFFFF and stores
  // neither length nor tapes; a wrong scene gives no error and keeps the length of 7000, but the
  // tape it names is not recorded.
  const struct {
    const char *What;
    std::string Data;
    LONG Error;
    DWORD Length;
    bool Referenced;
  } Cases[] = {
      {"good", listData("HEAD", 5000, {{"SCNE", First}, {"SCNE", Second}}), 0, 5000, true},
      {"bad head", listData("JUNK", 5000, {{"SCNE", First}}), 0xFFFF, 0, false},
      {"bad scene, length kept", listData("HEAD", 7000, {{"XXXX", First}}), 0, 7000, false},
  };
  for (const auto &C : Cases) {
    std::string Name = std::string("list ") + C.What;
    LONG List = 0, Result = 0, Count = LONG(C.Data.size());
    ASSERT_EQ(Object->CreatePlaylist(buffer(Name), 0, &List, &Result), S_OK);
    std::string Data = C.Data;
    ASSERT_EQ(Object->WritePlaylist(List, buffer(Data), &Count, &Result), S_OK) << C.What;
    EXPECT_EQ(Object->CloseVideoCapsule(List, &Result), S_OK);
    // The close reports success in all three rows, even with a bad head; only the error fetched
    // next tells them apart.
    EXPECT_EQ(Result, 1);
    LONG Error = -1;
    Object->GetDbLastError(&Error);
    EXPECT_EQ(Error, C.Error) << C.What;
    DWORD TapeID = 0;
    KavoQueryTapeName(Me, &TapeID, Name.c_str(), 1);
    TapeInfo *Info = tapeInfo(TapeID);
    ASSERT_NE(Info, nullptr) << C.What;
    EXPECT_EQ(Info->Length, C.Length) << C.What;
    // The list may be null for a playlist without tapes and then counts as empty. Refs is a copy,
    // so it does not depend on Info, which is freed at the end of the round.
    std::string Refs = Info->NormalTapeIDList ? Info->NormalTapeIDList : "";
    // The colon closes the number, so that ID 1 is not found in an entry for 10.
    EXPECT_EQ(Refs.find(std::to_string(First) + ":") != std::string::npos, C.Referenced) << C.What << " " << Refs;
    KavoFreeTape(Me, Info);
  }
}

} // namespace
} // namespace dbaccess::test
