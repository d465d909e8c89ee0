// The import of file sets against the real database: a full set comes back
// byte for byte with its record's fields, a scene set gets its index built
// from the scene index, and incomplete or unfit sets are refused without a
// capsule left behind.
#include "import_machine.h"

#include "shelfview/lib/explorer_text.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace shelfview::test {
namespace {

class ImportTest : public ImportMachine {
protected:
  // A scene index of Scenes scenes at Positions, with Pictures picture
  // entries (picture p filled with byte p + 1), audio mode AudioMode.
  static Bytes sceneIndex(const std::vector<uint32_t> &Positions, uint32_t Pictures, uint8_t AudioMode = 2) {
    const uint32_t Scenes = uint32_t(Positions.size());
    Bytes B(324 + Scenes * 45 + Pictures * 7204, 0);
    std::memcpy(B.data(), "SCix", 4);
    B[4] = 0x44;
    B[5] = 1;
    B[10] = 45;
    B[12] = 0x24;
    B[13] = 0x1C;
    B[14] = uint8_t(Scenes);
    B[16] = 7;  // carried to 20
    B[18] = 9;  // carried to 24
    B[20] = uint8_t(Pictures);
    const uint32_t SceneAt = 324, PictureAt = 324 + Scenes * 45;
    std::memcpy(B.data() + 22, &SceneAt, 4);
    std::memcpy(B.data() + 26, &PictureAt, 4);
    B[30] = 0xEA; // 2026
    B[31] = 0x07;
    B[32] = 12;
    B[33] = 18;
    B[38] = uint8_t(QualtabTQtoSsxQ(1)); // the index code of tape quality 1
    B[44] = 0xD0; // 720 x 480
    B[45] = 0x02;
    B[46] = 0xE0;
    B[47] = 0x01;
    B[61] = AudioMode;
    for (size_t I = 64; I < 324; ++I)
      B[I] = uint8_t(I);
    for (uint32_t S = 0; S < Scenes; ++S) {
      uint8_t *E = B.data() + SceneAt + S * 45;
      E[0] = uint8_t(S + 0x10);
      E[2] = 0xA0;
      E[3] = 0xB0;
      std::memcpy(E + 6, &Positions[S], 4);
    }
    for (uint32_t P = 0; P < Pictures; ++P)
      std::memset(B.data() + PictureAt + P * 7204 + 4, int(P + 1), 7200);
    return B;
  }
};

TEST_F(ImportTest, AFullSetComesBackWithItsBytesAndItsRecordsFields) {
  const Bytes Movie = acceptedMovie(300000);
  const DWORD Source = capsuleWith("Evening news", Movie, indexBytes(3));
  // The index as the capsule keeps it (the database stamped its identity in).
  const Bytes Index = indexOf(Source);
  ASSERT_EQ(KavoSetTapeSource(client(), Source, 12, "Channel Twelve"), 0u);
  ASSERT_EQ(KavoSetTapeMemo(client(), Source, "kept for the memo"), 0u);
  const KavoDateParts Recorded{2026, 5, 6, 20, 15, 9, 0};
  ASSERT_EQ(KavoSetTapeRecordDate(client(), Source, Recorded), 0u);
  // The set as an export writes it.
  writeFile(exportPath("news.mpg"), Movie);
  writeFile(exportPath("news.ssx"), Index);
  ASSERT_EQ(KavoSaveTapeDBFile(client(), "Evening news", DWORD(Movie.size()), 0, DWORD(Index.size()), 0, Source,
                               exportPath("news.sdb").c_str(), 0),
            0u);
  const auto Scenes = CTapeApi::SceneIndexHeaderOf(Index.data(), false);
  writeFile(exportPath("news.scx"), Bytes(Scenes.begin(), Scenes.end()));

  // Named by its scene index in capitals, the set is found all the same.
  ASSERT_TRUE(Api->ImportCapsuleFiles(exportPath("news.SCX"), "Back again"));
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
  const DWORD Back = capsuleNamed("Back again");
  ASSERT_NE(Back, 0u);
  EXPECT_EQ(movieOf(Back), Movie);
  EXPECT_EQ(indexOf(Back), Index);
  TapeInfo *Info = nullptr;
  ASSERT_EQ(KavoGetTapeInfo(client(), Back, &Info), 0u);
  EXPECT_EQ(Info->Channel, 12);
  EXPECT_STREQ(Info->Caption, "Channel Twelve");
  EXPECT_STREQ(Info->Memo, "kept for the memo");
  EXPECT_EQ(std::memcmp(&Info->RecordDate, &Recorded, 7), 0);
  EXPECT_EQ(Info->Type, 0u);
  KavoFreeTape(client(), Info);
}

// Sets that are not whole: nothing is made, and the message names them.
TEST_F(ImportTest, AnIncompleteSetIsRefusedWithoutACapsule) {
  const Bytes Movie = acceptedMovie(70000);
  writeFile(exportPath("half.mpg"), Movie);
  writeFile(exportPath("half.scx"), sceneIndex({0}, 1));
  writeFile(exportPath("half.sdb"), Bytes(100, 1));
  const int Before = capsuleCount();
  EXPECT_FALSE(Api->ImportCapsuleFiles(exportPath("half.mpg"), "Half"));
  auto Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resFormat(904, {exportPath("half.mpg"), exportPath("half.scx"), exportPath("half.sdb"),
                                           exportPath("half.ssx")}));
  EXPECT_FALSE(Api->ImportCapsuleFiles(exportPath("none.mpg"), "None"));
  Shown = tavisk::kernel::takeShownMessageBoxes();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Text, resFormat(900, {exportPath("none.mpg"), exportPath("none.scx")}));
  EXPECT_EQ(capsuleCount(), Before);
}

// A movie of a size or aspect the library does not record, and a scene
// index whose tables pass its end, are refused with 812.
TEST_F(ImportTest, AMovieOrSceneIndexTheLibraryCannotTakeIsRefusedWith812) {
  struct Case {
    const char *Label;
    Bytes Movie, Scenes;
  };
  Bytes Cut = sceneIndex({0, 1000}, 2);
  Cut.resize(Cut.size() - 1);
  const Case Cases[] = {
      {"352x288 aspect 1", acceptedMovie(70000, 352, 288, 1), sceneIndex({0}, 1)},
      {"tables past the end", acceptedMovie(70000), Cut},
  };
  const int Before = capsuleCount();
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Label);
    writeFile(exportPath("unfit.mpg"), C.Movie);
    writeFile(exportPath("unfit.scx"), C.Scenes);
    EXPECT_FALSE(Api->ImportCapsuleFiles(exportPath("unfit.mpg"), "Unfit"));
    const auto Shown = tavisk::kernel::takeShownMessageBoxes();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Text, resFormat(812, {exportPath("unfit.mpg")}));
  }
  EXPECT_EQ(capsuleCount(), Before);
}

// A progress that is cancelled at its first step: the capsule made for the
// import is gone again.
TEST_F(ImportTest, ACancelDuringTheMovieCopyDeletesTheNewCapsule) {
  struct CancelAtFirstStep : WorkerProgress {
    int *Steps;
    explicit CancelAtFirstStep(int *S) : Steps(S) {}
    void SetPos(int) override {
      ++*Steps;
      Cancel();
    }
  };
  int Steps = 0;
  UINT Caption = 0;
  Api->SetProgressFactory([&](UINT Id) {
    Caption = Id;
    return std::make_unique<CancelAtFirstStep>(&Steps);
  });
  writeFile(exportPath("long.mpg"), acceptedMovie(400000));
  writeFile(exportPath("long.scx"), sceneIndex({0, 200000}, 2));
  const int Before = capsuleCount();
  EXPECT_FALSE(Api->ImportCapsuleFiles(exportPath("long.mpg"), "Cancelled"));
  EXPECT_EQ(Steps, 1);
  EXPECT_EQ(Caption, 350u);
  EXPECT_EQ(capsuleCount(), Before);
  EXPECT_EQ(capsuleNamed("Cancelled"), 0u);
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

// The index built from a scene index: the header from its fields, one
// record per scene with the scene's picture.
TEST_F(ImportTest, ASceneSetGetsItsIndexFromTheSceneIndex) {
  const Bytes Movie = acceptedMovie(150000);
  writeFile(exportPath("scenes.mpg"), Movie);
  writeFile(exportPath("scenes.scx"), sceneIndex({0, 70000, 140000}, 3, 3));
  ASSERT_TRUE(Api->ImportCapsuleFiles(exportPath("scenes.mpg"), "Scenes"));
  const DWORD Tape = capsuleNamed("Scenes");
  ASSERT_NE(Tape, 0u);
  EXPECT_EQ(movieOf(Tape), Movie);
  const Bytes Index = indexOf(Tape);
  ASSERT_EQ(Index.size(), 328u + 3 * 7220);
  EXPECT_EQ(std::memcmp(Index.data(), "SSix", 4), 0);
  auto u32 = [&](size_t At) { uint32_t V; std::memcpy(&V, Index.data() + At, 4); return V; };
  EXPECT_EQ(u32(4), 328u);
  EXPECT_EQ(u32(16), 3u);
  EXPECT_EQ(u32(28), 3u);
  EXPECT_EQ(u32(20), 7u);
  EXPECT_EQ(u32(24), 9u);
  EXPECT_EQ(Index[32] | Index[33] << 8, 2026);
  EXPECT_EQ(Index[34], 12);
  EXPECT_EQ(Index[35], 18);
  EXPECT_EQ(Index[40], QualtabTQtoSsxQ(1));
  EXPECT_EQ(Index[48] | Index[49] << 8, 720);
  // The carried bytes, but where the database stamped the new capsule's
  // identity (the scene index carried none).
  EXPECT_EQ(Index[68], 36);
  EXPECT_EQ(Index[150], 146);
  EXPECT_EQ(Index[327], uint8_t(323));
  const uint32_t Positions[] = {0, 70000, 140000};
  for (uint32_t S = 0; S < 3; ++S) {
    SCOPED_TRACE(S);
    const size_t R = 328 + S * 7220;
    EXPECT_EQ(u32(R), S + 0x10);
    EXPECT_EQ(Index[R + 4], 0xA0);
    EXPECT_EQ(Index[R + 5], 0xB0);
    EXPECT_EQ(Index[R + 6], 0); // audio mode 3
    EXPECT_EQ(u32(R + 8), Positions[S]);
    EXPECT_EQ(u32(R + 16), S);
    EXPECT_EQ(Index[R + 20], S + 1);
    EXPECT_EQ(Index[R + 7219], S + 1);
  }
  EXPECT_TRUE(tavisk::kernel::takeShownMessageBoxes().empty());
}

} // namespace
} // namespace shelfview::test
