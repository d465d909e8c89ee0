// The converting export and copy with a transcoder stand-in that hands the
// stream back unchanged and reports scene changes where the test says:
// the index records per scene with their audio kinds, the MPEG-1 header,
// record and scene header figures, and the clean-up of cancelled and
// refused runs.
#include "worker_machine.h"

#include "shelfview/transcode/mpeg1_workers.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

namespace shelfview::test {
namespace {

// Reads a little-endian number of up to four bytes, starting from its highest byte: 0x60, 0x01
// gives 0x01 << 8 | 0x60, which is 352. There is no bounds check, so callers make sure of the size
// first.
uint32_t convLe(const WorkerBytes &B, size_t At, int Size = 4) {
  uint32_t V = 0;
  for (int I = Size - 1; I >= 0; --I)
    V = V << 8 | B[At + size_t(I)];
  return V;
}

// Gives back what it was fed, in chunks of at most 64 KiB, and marks a
// scene change in the chunk that holds each chosen position.
class EchoTranscoder : public ConversionTranscoder {
public:
  EchoTranscoder(std::vector<uint64_t> Scenes, int32_t ProbeAnswer) : Scenes(std::move(Scenes)), ProbeAnswer(ProbeAnswer) {}
  void SetSourceWidth(uint32_t Width) override { this->Width = Width; }
  // Data of any length gets the answer the test chose, and an empty probe gets 0.
  int32_t Probe(const uint8_t *, uint32_t Length, bool) override { return Length ? ProbeAnswer : 0; }
  // The first call answers -1 but keeps the data like every later one. A caller that fed the same
  // bytes again would find them twice in the output, and the comparison with the source film would
  // fail.
  int32_t Input(const uint8_t *Data, uint32_t Length) override {
    Pending.insert(Pending.end(), Data, Data + Length);
    return First ? (First = false, -1) : 1;
  }
  int32_t LastInput() override {
    Ended = true;
    return 0;
  }
  // On entry *Length is the room in the buffer and on return the number of bytes written.
  int32_t Output(uint8_t *Buffer, int32_t *Length, SceneChangeMark *Mark) override {
    const size_t N = std::min<size_t>(size_t(*Length), Pending.size() - Taken);
    std::memcpy(Buffer, Pending.data() + Taken, N);
    *Mark = {};
    // A mark has room for one position, so of several scenes in one chunk the last listed wins.
    // Scenes 458,751 and 458,752 are both reported because they fall on either side of a 64 KiB
    // boundary (7 * 65,536 = 458,752).
    for (const uint64_t P : Scenes)
      if (P >= Out && P < Out + N)
        *Mark = {1, P};
    // The positions advance after the scan above, which needs Out to be the start of this chunk.
    Taken += N;
    Out += N;
    *Length = int32_t(N);
    // Answers 1 while fed bytes are still waiting, 0 when they have run out but more may come, and
    // 6 when they have run out after LastInput.
    if (Taken < Pending.size())
      return 1;
    return Ended ? 6 : 0;
  }
  uint32_t Width = 0;

private:
  std::vector<uint64_t> Scenes;
  int32_t ProbeAnswer;
  // Input is appended and not removed again. Taken marks how far Output has read.
  std::vector<uint8_t> Pending;
  size_t Taken = 0;
  uint64_t Out = 0;
  bool First = true;
  bool Ended = false;
};

// The source index: its header, then one record per (position, kind).
WorkerBytes sourceIndex(const std::vector<std::pair<uint64_t, uint8_t>> &Records) {
  WorkerBytes B = WorkerMachine::indexData(0);
  for (const auto &[Position, Kind] : Records) {
    // Bytes that are not set stay zero. The kind sits at byte 6 and the position at bytes 8 to 15,
    // lowest byte first, which is where recordsOf looks for them.
    WorkerBytes R(7220, 0);
    R[6] = Kind;
    for (int I = 0; I < 8; ++I)
      R[8 + size_t(I)] = uint8_t(Position >> (8 * I));
    B.insert(B.end(), R.begin(), R.end());
  }
  return B;
}

// An MPEG-1 stream's first pack (174,300 bytes a second), then a pattern.
WorkerBytes mpeg1Movie(size_t Size) {
  WorkerBytes B = WorkerMachine::pattern(Size, 21);
  const uint8_t Pack[] = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x83};
  // The pack replaces the start of the pattern, so Size must be at least its twelve bytes.
  std::memcpy(B.data(), Pack, sizeof Pack);
  return B;
}

class ConvertTest : public WorkerMachine {
protected:
  void SetUp() override {
    WorkerMachine::SetUp();
    // A failed assertion in the base SetUp returns from that function alone, so this one has to
    // stop by itself before it uses a half-built machine.
    if (HasFatalFailure())
      return;
    Out = rootHostPath() + "/out";
    Scratch = rootHostPath() + "/scratch";
    std::filesystem::create_directories(Out);
    std::filesystem::create_directories(Scratch);
    Workers.reset();
    CMpeg1Workers::Parts P;
    // The factory reads NoTranscoder, Scenes and ProbeAnswer when a conversion asks for a
    // transcoder. A test can therefore change them between runs of the same Converter, and each
    // run gets fresh echo state.
    P.Transcoder = [this]() -> std::unique_ptr<ConversionTranscoder> {
      if (NoTranscoder)
        return nullptr;
      return std::make_unique<EchoTranscoder>(Scenes, ProbeAnswer);
    };
    // A scene's thumbnail shows its first converted byte.
    P.Thumbnail = [](const uint8_t *Bytes, size_t Size, std::array<uint8_t, kThumbnailPixelsBytes> &Picture) {
      // An empty scene has no first byte to show, so no picture is made for it.
      if (Size == 0)
        return false;
      Picture.fill(Bytes[0]);
      return true;
    };
    P.CheckTimeSpan = [] { return 0; };
    // Temporary files get a folder of their own, so a test can count what is left there apart from
    // the exported files.
    P.TemporaryFolder = [this] { return "Z:" + Scratch; };
    Converter = std::make_unique<CMpeg1Workers>(*Api, Faulty, [this](UINT Caption) {
      Log.Captions.push_back(Caption);
      struct Pos : WorkerProgress {
        ProgressLog &L;
        explicit Pos(ProgressLog &L) : L(L) {}
        void EnablePause() override { L.Paused = true; }
        void SetPos(int P) override {
          L.Positions.push_back(P);
          // CancelAtPosition counts progress reports and is not a position value: 3 cancels at the
          // third call. The count is at least 1 here, so -1 never cancels.
          if (int(L.Positions.size()) == L.CancelAtPosition)
            Cancel();
        }
      };
      return std::make_unique<Pos>(Log);
    }, P);
  }
  void TearDown() override {
    // The converter was built on Api, so it is destroyed before the base class takes its machine
    // down.
    Converter.reset();
    WorkerMachine::TearDown();
  }
  std::string target() const { return "Z:" + Out + "/news.mpg"; }
  std::string host(const char *Ext) const { return Out + "/news." + Ext; }
  size_t filesIn(const std::string &Folder) const {
    size_t N = 0;
    for ([[maybe_unused]] const auto &E : std::filesystem::directory_iterator(Folder))
      ++N;
    return N;
  }
  // (position, kind) of each record of an index after its header.
  static std::vector<std::pair<uint64_t, int>> recordsOf(const WorkerBytes &Index) {
    std::vector<std::pair<uint64_t, int>> R;
    for (size_t At = 328; At + 7220 <= Index.size(); At += 7220) {
      // The fields at offsets 0 and 16 must both hold the record's own number, counted from 0.
      // R.size() is that number until the record is pushed.
      EXPECT_EQ(convLe(Index, At), R.size());
      EXPECT_EQ(convLe(Index, At + 16), R.size());
      // The 64-bit position is put together from its low and high halves.
      R.push_back({uint64_t(convLe(Index, At + 8)) | uint64_t(convLe(Index, At + 12)) << 32, Index[At + 6]});
    }
    return R;
  }

  std::vector<uint64_t> Scenes;
  int32_t ProbeAnswer = 1;
  bool NoTranscoder = false;
  std::string Out, Scratch;
  std::unique_ptr<CMpeg1Workers> Converter;
};

TEST_F(ConvertTest, TheIndexHasARecordPerSceneButTheLastWithItsAudioKind) {
  const int Quality = qualityOfKind(1);
  ASSERT_GE(Quality, 0);
  const WorkerBytes Movie = mpeg1Movie(700000);
  // The source's audio turns to kind 2 at 544,740: its mark lies 85,988
  // bytes before, at 458,752, the first byte of the eighth chunk.
  const WorkerBytes Index = sourceIndex({{0, 1}, {100000, 1}, {544740, 2}});
  struct Case {
    const char *Label;
    std::vector<uint64_t> Scenes;
    std::vector<std::pair<uint64_t, int>> Records;
  };
  // N changes make N + 1 scenes and the last has no record, so two changes give records at 0 and
  // 70,000 but none at 300,000. A film without any change still gets one record for its single
  // scene.
  const Case Cases[] = {
      {"no scene change", {}, {{0, 1}}},
      {"two changes", {70000, 300000}, {{0, 1}, {70000, 1}}},
      {"around the audio mark", {200000, 458751, 458752, 600000}, {{0, 1}, {200000, 1}, {458751, 1}, {458752, 2}}},
  };
  const DWORD Tape = makeCapsule("Source", Movie, Index, DWORD(Quality), 1, 4000);
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Label);
    Scenes = C.Scenes;
    // Every case exports to the same target, so the later ones also replace an existing file set,
    // and do so without a message.
    ASSERT_TRUE(Converter->ExportMpeg1FileSet(Tape, target()));
    EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
    EXPECT_EQ(fileBytes(host("mpg")), Movie);
    const WorkerBytes Ssx = fileBytes(host("ssx"));
    EXPECT_EQ(recordsOf(Ssx), C.Records);
    // The size is asserted before the loop below reads at computed offsets.
    ASSERT_EQ(Ssx.size(), 328 + 7220 * C.Records.size());
    // Each thumbnail is made from its scene's first byte.
    for (size_t R = 0; R < C.Records.size(); ++R) {
      const uint8_t First = Movie[size_t(C.Records[R].first)];
      // The picture is stored with four bits to a pixel. A fill value of 0xA7 keeps its upper
      // half, A, for both pixels of a byte and is stored as 0xAA.
      EXPECT_EQ(Ssx[328 + 7220 * R + 20], uint8_t((First & 0xF0) | (First >> 4))) << R;
    }
  }
}

TEST_F(ConvertTest, ASourceWithoutARateTakesItsPositionsUnscaled) {
  // No pack header starts the data: the source rate is unknown (0), and the
  // audio mark is the change's own position less 85,988.
  const WorkerBytes Movie = pattern(700000, 30);
  // Guards the test's own premise: if the pattern ever began like a start code, the case of the
  // unknown rate would no longer be tested.
  ASSERT_FALSE(Movie[0] == 0 && Movie[1] == 0 && Movie[2] == 1);
  const DWORD Tape = makeCapsule("Unrated", Movie, sourceIndex({{0, 1}, {544740, 2}}),
                                 DWORD(QualtabGetDefaultTapeQuality()), 1, 4000);
  // The mark is 544,740 - 85,988 = 458,752. A scene exactly on it already takes kind 2, one a
  // single byte earlier keeps kind 1, and 600,000 begins the last scene, which has no record.
  Scenes = {458751, 458752, 600000};
  ASSERT_TRUE(Converter->ExportMpeg1FileSet(Tape, target()));
  EXPECT_EQ(recordsOf(fileBytes(host("ssx"))),
            (std::vector<std::pair<uint64_t, int>>{{0, 1}, {458751, 1}, {458752, 2}}));
}

TEST_F(ConvertTest, TheFileSetCarriesTheMpeg1Figures) {
  const DWORD Quality = DWORD(QualtabGetDefaultTapeQuality());
  const WorkerBytes Movie = mpeg1Movie(300000);
  const DWORD Tape = makeCapsule("Twenty", Movie, sourceIndex({{0, 3}}), Quality, 1, 20000);
  // The header is read back from the stored capsule, so the comparison below is with what the
  // converter itself was given.
  const WorkerBytes SourceIndex = indexOf(Tape);
  Scenes = {100000};
  ASSERT_TRUE(Converter->ExportMpeg1FileSet(Tape, target()));
  EXPECT_TRUE(Log.Paused);
  EXPECT_EQ(Log.Captions, std::vector<UINT>{351});
  const WorkerBytes Ssx = fileBytes(host("ssx"));
  ASSERT_GE(Ssx.size(), 328u);
  struct Field {
    size_t At;
    int Size;
    uint32_t Value;
  };
  // Offset, width in bytes and expected value of each header field that the conversion sets.
  const Field Fields[] = {{16, 4, 1}, {20, 4, 1}, {28, 4, 1},   {40, 1, 2},      {44, 4, 0},
                          {48, 2, 352}, {50, 2, 240}, {52, 4, 1411000}, {56, 4, 1151929}, {60, 4, 224000},
                          {64, 1, 0}, {65, 1, 2}};
  // Collects each byte offset the table covers. The loop after it holds every other header byte to
  // the source's value, so a change outside the listed fields fails.
  std::set<size_t> Set;
  for (const Field &F : Fields) {
    EXPECT_EQ(convLe(Ssx, F.At, F.Size), F.Value) << "offset " << F.At;
    for (int I = 0; I < F.Size; ++I)
      Set.insert(F.At + size_t(I));
  }
  for (size_t I = 0; I < 328; ++I)
    if (!Set.count(I)) {
      EXPECT_EQ(Ssx[I], SourceIndex[I]) << "offset " << I << " stays";
    }
  // The record: the output's size and length, the new index size, quality 2.
  TapeInfo *Record = nullptr;
  ASSERT_EQ(KavoGetTapeInfoFromFile(client(), ("Z:" + host("sdb")).c_str(), &Record), 0u);
  EXPECT_EQ(uint64_t(Record->MovieSize), Movie.size());
  EXPECT_EQ(uint64_t(Record->IndexInfoSize), 328u + 7220u);
  // The length comes from the output and not from the source: 300,000 * 1000 / 174,300 gives 1721,
  // although the capsule was made with 20000.
  EXPECT_EQ(Record->Length, uint32_t(Movie.size() * 1000 / 174300));
  EXPECT_EQ(Record->Quality, 2u);
  EXPECT_STREQ(Record->Name, "Twenty");
  KavoFreeTape(client(), Record);
  const WorkerBytes Scx = fileBytes(host("scx"));
  ASSERT_EQ(Scx.size(), 324u);
  // The scene header carries 1,411,200 where the index header carries 1,411,000, so the two must
  // not be filled from one constant.
  EXPECT_EQ(convLe(Scx, 48), 1411200u);
  EXPECT_EQ(convLe(Scx, 44, 2), 352u);
  // The set is the mpg, ssx, sdb and scx files, with nothing else left in the folder.
  EXPECT_EQ(filesIn(Out), 4u);
}

TEST_F(ConvertTest, ARefusedCancelledOrFailedConversionLeavesNoFile) {
  const WorkerBytes Movie = mpeg1Movie(400000);
  const DWORD Tape = makeCapsule("Source", Movie, sourceIndex({{0, 1}}), DWORD(QualtabGetDefaultTapeQuality()));
  struct Case {
    const char *Label;
    int32_t Probe;
    int CancelAt;
    int FailRead;
    size_t Boxes;
  };
  // Failures show one message box each, while a cancel by the user is silent. The read case fails
  // at the fourth movie read, when the run has already taken in data.
  const Case Cases[] = {
      {"the transcoder cannot read it", -1, -1, 0, 1},
      {"the data ends before the stream is known", 0, -1, 0, 1},
      {"cancelled while converting", 1, 3, 0, 0},
      {"a movie read fails", 1, -1, 4, 1},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Label);
    ProbeAnswer = C.Probe;
    // The log is cleared first, since clearing it afterwards would wipe the cancel setting.
    Log = {};
    Log.CancelAtPosition = C.CancelAt;
    // A new object drops the previous case's fault before another is set.
    Faulty = FaultyWorkerDb();
    if (C.FailRead)
      Faulty.failAt(FaultyWorkerDb::MovieRead, C.FailRead, 2006);
    EXPECT_FALSE(Converter->ExportMpeg1FileSet(Tape, target()));
    EXPECT_EQ(tavisk::kernel::takeShownMessageBoxes().size(), C.Boxes);
    // Counting the whole folder also catches partly written files and members of the set other
    // than the film.
    EXPECT_EQ(filesIn(Out), 0u);
  }
  // No transcoder: false, silently, before any progress or file.
  NoTranscoder = true;
  Log = {};
  EXPECT_FALSE(Converter->ExportMpeg1FileSet(Tape, target()));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  EXPECT_TRUE(Log.Captions.empty());
  EXPECT_EQ(filesIn(Out), 0u);
}

TEST_F(ConvertTest, AConvertedCopyIsOfQualityTwoWithTheOutputsLength) {
  const DWORD Other = makeCabinet("Other");
  const WorkerBytes Movie = mpeg1Movie(500000);
  const DWORD Source = makeCapsule("Source", Movie, sourceIndex({{0, 1}, {200000, 2}}),
                                   DWORD(QualtabGetDefaultTapeQuality()), 1, 30000);
  Scenes = {150000, 400000};
  // The copy answers 1 when it succeeds and 0 when it was cancelled, as the second half of the
  // test shows.
  ASSERT_EQ(Converter->CopyToCabinet(Source, Other, "Converted", true), 1);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  DWORD Copy = 0;
  ASSERT_EQ(KavoQueryTapeName(client(), &Copy, "Converted", Other), 0u);
  ASSERT_NE(Copy, 0u);
  EXPECT_EQ(movieOf(Copy), Movie);
  const WorkerBytes Index = indexOf(Copy);
  // Scene 150,000 starts after the audio mark (200,000 - 85,988).
  EXPECT_EQ(recordsOf(Index), (std::vector<std::pair<uint64_t, int>>{{0, 1}, {150000, 2}}));
  EXPECT_EQ(convLe(Index, 52), 1411000u);
  EXPECT_EQ(convLe(Index, 24), 0u);
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(client(), Copy, &Info), 0u);
  EXPECT_EQ(Info->Quality, 2u);
  // 500,000 * 1000 / 174,300 gives 2868, in place of the source's 30000. The memo and the channel
  // are carried over from the source unchanged.
  EXPECT_EQ(Info->Length, uint32_t(Movie.size() * 1000 / 174300));
  EXPECT_STREQ(Info->Memo, "a memo\r\nof two lines");
  EXPECT_EQ(Info->Channel, 5);
  KavoFreeTape(client(), Info);
  EXPECT_EQ(filesIn(Scratch), 0u) << "the temporary record file is gone";

  // Cancelled: no capsule, no temporary file.
  Log = {};
  Log.CancelAtPosition = 2;
  EXPECT_EQ(Converter->CopyToCabinet(Source, Other, "Cancelled", true), 0);
  // Starts at 1 so that the 0 below must come from the query, which succeeds even when no capsule
  // has the name.
  DWORD Left = 1;
  EXPECT_EQ(KavoQueryTapeName(client(), &Left, "Cancelled", Other), 0u);
  EXPECT_EQ(Left, 0u);
  EXPECT_EQ(filesIn(Scratch), 0u);
}

} // namespace
} // namespace shelfview::test
