// Conversions through the real database access server with the pass-through
// transcoder: what lands in the file set or the new capsule, the index
// records and their thumbnails, a source still being recorded, and the
// failures that must leave nothing behind.
#include <gtest/gtest.h>

#include "lookup/qualtab/qualtab.h"
#include "mpegdown/tests/engine_fixture.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"

#include <algorithm>

namespace mpegdown::test {
namespace {

uint32_t le32(const std::vector<uint8_t> &B, size_t At) {
  return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}
uint64_t le64(const std::vector<uint8_t> &B, size_t At) { return le32(B, At) | uint64_t(le32(B, At + 4)) << 32; }

struct RecordSeen {
  uint32_t Number;
  uint8_t Kind;
  uint64_t Position;
  uint8_t Thumb; // first thumbnail byte
  bool operator==(const RecordSeen &) const = default;
};
std::ostream &operator<<(std::ostream &O, const RecordSeen &R) {
  return O << "{" << R.Number << ", kind " << int(R.Kind) << ", at " << R.Position << ", thumb " << int(R.Thumb)
           << "}";
}

std::vector<RecordSeen> recordsOf(const std::vector<uint8_t> &Index) {
  std::vector<RecordSeen> Out;
  for (size_t At = kIndexHeaderBytes; At + kIndexRecordBytes <= Index.size(); At += kIndexRecordBytes) {
    EXPECT_EQ(le32(Index, At), le32(Index, At + 16)) << "record number twice";
    Out.push_back({le32(Index, At), Index[At + 6], le64(Index, At + 8), Index[At + 20]});
  }
  return Out;
}

// The thumbnail byte of a picture filled with V.
uint8_t thumbOf(uint8_t V) { return uint8_t((V & 0xF0) | (V >> 4)); }

using FileSetConversion = EngineTest;

TEST_F(FileSetConversion, TheMovieIsTheTranscodersOutputAndEachSceneGetsARecord) {
  const std::vector<uint8_t> Movie = packedMovie(100, 174300);
  const DWORD Tape = makeSource(Movie, sourceIndex({{0, 1}, {85988 + 40 * 2324, 2}}));
  Script.ScenePacks = {30, 70};
  const LONG H = open(Tape);
  ASSERT_TRUE(convert(H, outFolder() + "\\tape.mpg", OutputFileSet));
  Driver->CloseVideoCapsule(H);

  EXPECT_EQ(readSuiteFile("C:\\out\\tape.mpg"), Movie);
  const std::vector<uint8_t> Index = readSuiteFile("C:\\out\\tape.ssx");
  ASSERT_EQ(Index.size(), kIndexHeaderBytes + 2 * kIndexRecordBytes);
  // Each record: the scene before the next change, from the bytes where it
  // starts; the stretch after the last change gets none.
  const std::vector<RecordSeen> Expected = {{0, 1, 0, thumbOf(0)}, {1, 1, 30 * 2324, thumbOf(30)}};
  EXPECT_EQ(recordsOf(Index), Expected);
  EXPECT_EQ(le32(Index, 16), 2u);
  EXPECT_EQ(le32(Index, 60), 224000u);
  EXPECT_EQ(Index[40], 2);
  EXPECT_TRUE(suiteFileExists("C:\\out\\tape.sdb"));
  EXPECT_TRUE(suiteFileExists("C:\\out\\tape.scx"));
  EXPECT_FALSE(suiteFileExists("C:\\out\\tape.mpg.part"));
  EXPECT_EQ(Host.ProgressOpened, 1);
  EXPECT_EQ(Host.ProgressClosed, 1);
  EXPECT_TRUE(Host.Log.empty());
}

TEST_F(FileSetConversion, ALaterSceneTakesTheAudioKindOfTheSourceAtItsPosition) {
  const std::vector<uint8_t> Movie = packedMovie(100, 174300);
  // The source's sound changes to kind 2 at output position 40 packs.
  const DWORD Tape = makeSource(Movie, sourceIndex({{0, 1}, {85988 + 40 * 2324, 2}}));
  // One change per output block of 64 KiB (28 packs): only a block's first
  // report counts.
  Script.ScenePacks = {30, 60, 90};
  const LONG H = open(Tape);
  ASSERT_TRUE(convert(H, outFolder() + "\\kinds.mpg", OutputFileSet));
  Driver->CloseVideoCapsule(H);
  const std::vector<RecordSeen> R = recordsOf(readSuiteFile("C:\\out\\kinds.ssx"));
  ASSERT_EQ(R.size(), 3u);
  EXPECT_EQ(R[0].Kind, 1);
  EXPECT_EQ(R[1].Kind, 1); // the scene from 30 packs starts before the change
  EXPECT_EQ(R[2].Kind, 2); // from 60 packs: after it
}

TEST_F(FileSetConversion, NoSceneChangeGivesOneRecordAtZero) {
  const std::vector<uint8_t> Movie = packedMovie(60, 174300);
  const LONG H = open(makeSource(Movie, sourceIndex({{0, 1}})));
  ASSERT_TRUE(convert(H, outFolder() + "\\plain.mpg", OutputFileSet));
  Driver->CloseVideoCapsule(H);
  const std::vector<RecordSeen> Expected = {{0, 1, 0, thumbOf(0)}};
  EXPECT_EQ(recordsOf(readSuiteFile("C:\\out\\plain.ssx")), Expected);
}

TEST_F(FileSetConversion, AnOldSetOfTheSameNameSurvivesUntouched) {
  outFolder();
  for (const char *Ext : {".mpg", ".ssx"}) {
    HANDLE F = CreateFile((std::string("C:\\out\\same") + Ext).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                          nullptr);
    DWORD W = 0;
    WriteFile(F, "old", 3, &W, nullptr);
    CloseHandle(F);
  }
  const std::vector<uint8_t> Movie = packedMovie(40, 174300);
  const LONG H = open(makeSource(Movie, sourceIndex({{0, 1}})));
  ASSERT_TRUE(convert(H, "C:\\out\\same.mpg", OutputFileSet));
  Driver->CloseVideoCapsule(H);
  const std::vector<uint8_t> Old = {'o', 'l', 'd'};
  EXPECT_EQ(readSuiteFile("C:\\out\\same.mpg"), Old);
  EXPECT_EQ(readSuiteFile("C:\\out\\same.ssx"), Old);
  EXPECT_EQ(readSuiteFile("C:\\out\\same (2).mpg"), Movie);
  EXPECT_TRUE(suiteFileExists("C:\\out\\same (2).sdb"));
}

TEST_F(FileSetConversion, ACancelWhileProbingLeavesNoFile) {
  Script.NeverKnown = true;
  Host.CancelAtCheck = 4;
  const LONG H = open(makeSource(packedMovie(200, 174300), sourceIndex({{0, 1}})));
  EXPECT_FALSE(convert(H, outFolder() + "\\gone.mpg", OutputFileSet));
  Driver->CloseVideoCapsule(H);
  for (const char *Name : {"gone.mpg", "gone.ssx", "gone.sdb", "gone.scx", "gone.mpg.part", "gone.ssx.part"})
    EXPECT_FALSE(suiteFileExists(std::string("C:\\out\\") + Name)) << Name;
  EXPECT_EQ(Host.ProgressClosed, 1);
}

TEST_F(FileSetConversion, NotEnoughSpaceIsShownAndLoggedAndLeavesNoFile) {
  tavisk::kernel::DriveDefinition D;
  D.Letter = 'E';
  D.HostFolder = "media/small";
  D.Capacity = 4096;
  ASSERT_EQ(tavisk::kernel::defineDrive(D), ERROR_SUCCESS);
  ASSERT_TRUE(CreateDirectory("E:\\out", nullptr));
  const LONG H = open(makeSource(packedMovie(40, 174300), sourceIndex({{0, 1}})));
  EXPECT_FALSE(convert(H, "E:\\out\\full.mpg", OutputFileSet));
  Driver->CloseVideoCapsule(H);
  ASSERT_EQ(Host.Messages.size(), 1u);
  EXPECT_EQ(Host.Messages[0], "Cannot convert the Video Capsule \n'source'\nsince there is not enough disk space "
                              "for saving the converted data.");
  EXPECT_EQ(Host.Log, Host.Messages);
  WIN32_FIND_DATA Found;
  HANDLE Find = FindFirstFile("E:\\out\\*", &Found);
  int Files = 0;
  if (Find != INVALID_HANDLE_VALUE) {
    do {
      if (!(Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        ++Files;
    } while (FindNextFile(Find, &Found));
    FindClose(Find);
  }
  EXPECT_EQ(Files, 0);
}

TEST_F(FileSetConversion, ASceneReportedBeforeTheBlockStartsAtTheBlock) {
  // Every block reports a scene change a block and a half before it: the
  // record's scene starts at the block instead, and no byte before the
  // block is taken.
  Script.SceneBeforeBlock = 65536 + 32768;
  const std::vector<uint8_t> Movie = packedMovie(150, 174300);
  const LONG H = open(makeSource(Movie, sourceIndex({{0, 1}})));
  ASSERT_TRUE(convert(H, outFolder() + "\\early.mpg", OutputFileSet));
  Driver->CloseVideoCapsule(H);
  const std::vector<RecordSeen> R = recordsOf(readSuiteFile("C:\\out\\early.ssx"));
  ASSERT_GE(R.size(), 3u);
  for (size_t I = 1; I < R.size(); ++I) {
    EXPECT_EQ(R[I].Position % 65536, 0u) << R[I];
    EXPECT_EQ(R[I].Thumb, thumbOf(Movie[R[I].Position])) << R[I];
  }
}

TEST_F(FileSetConversion, ASourceWithoutIndexOrLengthConvertsWithoutAPercentage) {
  // Estimate 0: no percentage can be counted; the bar stays at 0.
  const std::vector<uint8_t> Movie = packedMovie(120, 0);
  const LONG H = open(makeSource(Movie, {}));
  ASSERT_TRUE(convert(H, outFolder() + "\\bare.mpg", OutputFileSet));
  Driver->CloseVideoCapsule(H);
  EXPECT_EQ(readSuiteFile("C:\\out\\bare.mpg"), Movie);
  ASSERT_FALSE(Host.Positions.empty());
  for (int P : Host.Positions)
    EXPECT_EQ(P, 0);
  const std::vector<uint8_t> Index = readSuiteFile("C:\\out\\bare.ssx");
  ASSERT_EQ(Index.size(), kIndexHeaderBytes + kIndexRecordBytes);
  EXPECT_EQ(le32(Index, 60), 224000u);
}

TEST_F(FileSetConversion, APathWithoutFolderKeepsTheWholeSetInTheCurrentFolder) {
  outFolder();
  ASSERT_TRUE(SetCurrentDirectory("C:\\out"));
  const std::vector<uint8_t> Movie = packedMovie(30, 174300);
  const LONG H = open(makeSource(Movie, sourceIndex({{0, 1}})));
  ASSERT_TRUE(convert(H, "relative.mpg", OutputFileSet));
  Driver->CloseVideoCapsule(H);
  EXPECT_EQ(readSuiteFile("C:\\out\\relative.mpg"), Movie);
  for (const char *Ext : {".ssx", ".sdb", ".scx"})
    EXPECT_TRUE(suiteFileExists(std::string("C:\\out\\relative") + Ext)) << Ext;
}

TEST_F(FileSetConversion, ABadKindDoesNothing) {
  const LONG H = open(makeSource(packedMovie(10, 174300), {}));
  EXPECT_FALSE(convert(H, outFolder() + "\\x.mpg", 2));
  EXPECT_EQ(Host.ProgressOpened, 0);
  EXPECT_FALSE(suiteFileExists("C:\\out\\x.mpg.part"));
}

class CapsuleConversion : public EngineTest {
protected:
  // The ID of the first capsule whose name starts with Prefix, or 0.
  LONG findCapsule(const std::string &Prefix) {
    for (LONG ID = 1; ID < 50; ++ID) {
      LONG H = 0;
      if (Driver->OpenVideoCapsule(ID, &H) != 1)
        continue;
      const std::string Name = Driver->capsuleName(H, 256);
      Driver->CloseVideoCapsule(H);
      if (Name.rfind(Prefix, 0) == 0)
        return ID;
    }
    return 0;
  }
};

TEST_F(CapsuleConversion, TheNewCapsuleHoldsTheOutputAndItsPatchedIndex) {
  const std::vector<uint8_t> Movie = packedMovie(90, 174300);
  const LONG H = open(makeSource(Movie, sourceIndex({{0, 2}})));
  Script.ScenePacks = {45};
  ASSERT_TRUE(convert(H, "source-MPEG1", OutputCapsule));
  Driver->CloseVideoCapsule(H);
  const LONG NewID = findCapsule("source-MPEG1");
  ASSERT_NE(NewID, 0);
  LONG New = 0;
  ASSERT_EQ(Driver->OpenVideoCapsule(NewID, &New), 1);
  std::vector<uint8_t> Read(Movie.size() + 10);
  LONG Count = LONG(Read.size());
  ASSERT_EQ(Driver->ReadMovie(New, Read.data(), &Count), 1);
  Read.resize(size_t(Count));
  EXPECT_EQ(Read, Movie);
  std::vector<uint8_t> Index(kIndexHeaderBytes + 3 * kIndexRecordBytes);
  Count = LONG(Index.size());
  ASSERT_EQ(Driver->ReadIndex(New, Index.data(), &Count), 1);
  Index.resize(size_t(Count));
  const std::vector<RecordSeen> Expected = {{0, 2, 0, thumbOf(0)}};
  EXPECT_EQ(recordsOf(Index), Expected);
  EXPECT_EQ(le32(Index, 60), 224000u);
  LONG Length = 0;
  Driver->GetMovieLength(New, &Length);
  EXPECT_EQ(Length, LONG(Movie.size() * 1000 / 174300));
  Driver->CloseVideoCapsule(New);
}

TEST_F(CapsuleConversion, ACancelledRunLeavesNoCapsule) {
  Script.InputResult = 7; // a syntax error in the first block handed on
  const LONG H = open(makeSource(packedMovie(90, 174300), sourceIndex({{0, 1}})));
  EXPECT_FALSE(convert(H, "source-MPEG1", OutputCapsule));
  Driver->CloseVideoCapsule(H);
  EXPECT_EQ(Host.Log, std::vector<std::string>{"Error : Input stream syntax"});
  EXPECT_EQ(findCapsule("source-MPEG1"), 0);
}

} // namespace
} // namespace mpegdown::test

namespace mpegdown::test {
namespace {

// How a recording grows and what its stream and index header say of its
// rate: the recorder adds PacksPerSecond packs each second (faster than the
// engine's one block per wait, or none for half a minute, so that the engine
// catches up with the recording's end and reads nothing while it still
// records). Margin is the five seconds of data the engine must stay behind.
struct LiveGrowth {
  size_t PacksPerSecond;
  uint32_t StreamRate; // bytes a second in the first pack header; 0: no pack header
  int TapeQuality;     // the quality the index header names (-1: the fixture's filler)
  uint64_t Margin;
};

class LiveConversion : public EngineTest, public ::testing::WithParamInterface<LiveGrowth> {};

TEST_P(LiveConversion, ARecordingIsFollowedWhileItGrowsAndFinishedOnlyAfterItStops) {
  const LiveGrowth P = GetParam();
  const std::vector<uint8_t> Movie = packedMovie(std::max<size_t>(700, 110 + 30 * P.PacksPerSecond), P.StreamRate);
  DWORD TapeID = 0;
  ASSERT_EQ(KavoCreateTape(Me, &TapeID, "live", 1, "tests", 0, 2), 0u);
  TapeInfo *Tape = nullptr;
  ASSERT_EQ(KavoOpenTape(Me, &Tape, TapeID, 1), 0u);
  size_t Written = 0;
  auto grow = [&](size_t Bytes) {
    Bytes = std::min(Bytes, Movie.size() - Written);
    ULONGLONG Done = 0;
    ASSERT_EQ(KavoWriteMovieData(Me, Movie.data() + Written, DWORD(Bytes), 0, &Done, Tape), 0u);
    Written += Bytes;
  };
  std::vector<uint8_t> Index = sourceIndex({{0, 1}});
  if (P.TapeQuality >= 0) {
    const QualtabResult Code = QualtabTQtoSsxQ(P.TapeQuality);
    ASSERT_GE(Code, 0);
    Index[40] = uint8_t(Code);
  }
  ULONGLONG Done = 0;
  ASSERT_EQ(KavoWriteIndexInfoData(Me, Index.data(), DWORD(Index.size()), 0, &Done, Tape), 0u);
  grow(100 * 2324);

  const LONG H = open(TapeID);
  ASSERT_EQ(Driver->IsRecordingNow(H), 1);
  // Each pump is a second; the recorder stops after 30 seconds. Outside the
  // margin from the end the engine reads freely; within it, it hands on one
  // block per wait.
  bool Stopped = false;
  int Pumps = 0, PumpsAtLastInput = -1, FreeInputs = 0;
  Script.OnInput = [&] {
    if (!Stopped && Host.Pumps == PumpsAtLastInput) {
      // No wait since the last block: the engine was outside the margin
      // when it read this one (two probing blocks, the blocks taken, and
      // the block the wrapper holds back).
      const uint64_t Taken = Script.HandedOut + Script.Pending.size();
      EXPECT_GE(int64_t(Written) - int64_t(2 * 65536 + Taken), int64_t(P.Margin)) << "at input " << Script.InputCalls;
      ++FreeInputs;
    }
    PumpsAtLastInput = Host.Pumps;
  };
  Host.OnPump = [&] {
    if (Stopped)
      return;
    if (++Pumps <= 30) {
      if (P.PacksPerSecond)
        grow(P.PacksPerSecond * 2324);
      return;
    }
    grow(Movie.size());
    EXPECT_EQ(KavoCloseTape(Me, Tape), 0u);
    Stopped = true;
    EXPECT_EQ(Script.LastInputCalls, 0) << "finished while still recording";
  };
  ASSERT_TRUE(convert(H, outFolder() + "\\live.mpg", OutputFileSet));
  Driver->CloseVideoCapsule(H);
  EXPECT_TRUE(Stopped);
  EXPECT_EQ(Script.LastInputCalls, 1);
  if (P.PacksPerSecond > 10) {
    EXPECT_GT(FreeInputs, 0) << "the engine also read freely once far enough behind";
  }
  EXPECT_EQ(readSuiteFile("C:\\out\\live.mpg"), Movie);
  EXPECT_TRUE(Host.Marquee);
  for (const std::string &Tip : Host.Tips)
    EXPECT_EQ(Tip.find("Converting"), std::string::npos) << Tip;
}

// The stream's own rate (174,300 bytes a second) gives the margin when its
// first pack says it. Without a pack header the margin is five seconds at
// the recording quality's table rate (tape quality 2: 4.4 Mbit/s), never
// the index header's other fields: the whole 7 MB recording stays inside
// the 15 Mbit/s fallback's margin, so a free read shows the quality's rate
// was taken.
INSTANTIATE_TEST_SUITE_P(Growth, LiveConversion,
                         ::testing::Values(LiveGrowth{20, 174300, -1, 871500}, LiveGrowth{0, 174300, -1, 871500},
                                           LiveGrowth{100, 0, 2, 4400000 / 8 * 5}));


} // namespace
} // namespace mpegdown::test

namespace mpegdown::test {
namespace {

// Passes every dispatch call on to the server and notes its identifier
// (and, for CloseWritableVideoCapsule, the length it was given).
class CallNotingServer : public IDispatch {
public:
  explicit CallNotingServer(IDispatch *Inner) : Inner(Inner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Out) override {
    if (!Out)
      return E_POINTER;
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IDispatch)) {
      *Out = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    *Out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --Refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *Count) override { return Inner->GetTypeInfoCount(Count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT I, LCID L, ITypeInfo **T) override { return Inner->GetTypeInfo(I, L, T); }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID Iid, LPOLESTR *N, UINT C, LCID L, DISPID *Ids) override {
    return Inner->GetIDsOfNames(Iid, N, C, L, Ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID Id, REFIID Iid, LCID L, WORD Flags, DISPPARAMS *P, VARIANT *R,
                                   EXCEPINFO *E, UINT *A) override {
    Calls.push_back(Id);
    if (Id == DISPID_CloseWritableVideoCapsule && P && P->cArgs == 2)
      ClosedWith.push_back(P->rgvarg[0].lVal);
    return Inner->Invoke(Id, Iid, L, Flags, P, R, E, A);
  }

  std::vector<DISPID> Calls;
  std::vector<LONG> ClosedWith;

private:
  IDispatch *Inner;
  ULONG Refs = 1;
};

class CapsuleCallOrder : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure())
      return;
    Noting = std::make_unique<CallNotingServer>(Server.get());
    Driver = std::make_unique<DbaccessDriver>(Noting.get());
  }
  void TearDown() override {
    Driver.reset();
    Noting.reset();
    EngineTest::TearDown();
  }
  // Index of the first (or last) call of Id at or after From; -1 when none.
  long first(DISPID Id, long From = 0) const {
    for (size_t I = size_t(From); I < Noting->Calls.size(); ++I)
      if (Noting->Calls[I] == Id)
        return long(I);
    return -1;
  }
  long last(DISPID Id) const {
    for (size_t I = Noting->Calls.size(); I-- > 0;)
      if (Noting->Calls[I] == Id)
        return long(I);
    return -1;
  }
  std::unique_ptr<CallNotingServer> Noting;
};

TEST_F(CapsuleCallOrder, ACapsuleIsCreatedCheckedWrittenAndClosedInOrder) {
  const std::vector<uint8_t> Movie = packedMovie(90, 174300);
  const LONG H = open(makeSource(Movie, sourceIndex({{0, 1}})));
  Noting->Calls.clear();
  ASSERT_TRUE(convert(H, "source-MPEG1", OutputCapsule));
  const long Create = first(DISPID_CreateMpeg1VidoeCapsule);
  const long Space = first(DISPID_GetMpeg1MaxRecording);
  const long Header = first(DISPID_ReadIndex);
  const long HeaderOut = first(DISPID_WriteMpeg1Index);
  const long Read = first(DISPID_ReadMovie);
  const long Write = first(DISPID_WriteMpeg1Movie);
  const long Seek = first(DISPID_SeekIndex);
  const long FinalHeader = last(DISPID_WriteMpeg1Index);
  const long Close = first(DISPID_CloseWritableVideoCapsule);
  const std::vector<long> Order = {Create, Space, Header, HeaderOut, Read, Write, Seek, FinalHeader, Close};
  for (size_t I = 0; I < Order.size(); ++I)
    ASSERT_GE(Order[I], 0) << "call " << I << " missing";
  EXPECT_TRUE(std::is_sorted(Order.begin(), Order.end())) << ::testing::PrintToString(Order);
  EXPECT_EQ(Close, long(Noting->Calls.size()) - 1) << "closing is the last call";
  EXPECT_EQ(last(DISPID_WriteMpeg1Movie) < Seek, true);
  ASSERT_EQ(Noting->ClosedWith.size(), 1u);
  EXPECT_EQ(Noting->ClosedWith[0], LONG(Movie.size() * 1000 / 174300));
  Driver->CloseVideoCapsule(H);
}

TEST_F(CapsuleCallOrder, ACancelClosesTheNewCapsuleWithLengthMinusOne) {
  Script.NeverKnown = true;
  Host.CancelAtCheck = 4;
  const LONG H = open(makeSource(packedMovie(90, 174300), sourceIndex({{0, 1}})));
  EXPECT_FALSE(convert(H, "source-MPEG1", OutputCapsule));
  EXPECT_EQ(Noting->ClosedWith, std::vector<LONG>{-1});
  EXPECT_EQ(first(DISPID_SeekIndex), -1);
  Driver->CloseVideoCapsule(H);
}

} // namespace
} // namespace mpegdown::test
