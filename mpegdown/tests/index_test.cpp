// The pieces of the engine that read and write bytes: the pack header's
// rate, the converted index header and records checked byte for byte
// against hand-made expectations, the source record walk, and the disk
// space rule with its file-system list.
#include <gtest/gtest.h>

#include "mpegdown/engine/capsule_index.h"
#include "mpegdown/engine/disk_space.h"
#include "mpegdown/engine/pack_rate.h"
#include "mpegdown/engine/text_format.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing.h"
#include "tools/testing/temp_machine_root.h"

#include <deque>
#include <vector>

namespace mpegdown {
namespace {

TEST(PackMuxRate, ReadsBothPackKindsAndRefusesAnythingElse) {
  struct Case {
    const char *What;
    std::vector<uint8_t> Bytes;
    int32_t Rate;
  };
  // MPEG-1: rate 3528 units (176,400 bytes/s) in bytes 9-11 as 1rrrrrrr rrrrrrrr rrrrrrr1.
  // MPEG-2: rate 25200 units (1,260,000 bytes/s) in bytes 10-12 as 22 bits then 11.
  const Case Cases[] = {
      {"MPEG-1 pack", {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91}, 3528 * 50},
      {"MPEG-2 pack", {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8}, 25200 * 50},
      {"MPEG-2 pack, rate 0", {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xF8}, 0},
      {"no pack start code", {0, 0, 1, 0xBB, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0x43}, -1},
      {"marker bits of neither kind", {0, 0, 1, 0xBA, 0x84, 0, 4, 0, 4, 1, 0x01, 0x89, 0x43}, -1},
      {"MPEG-2 pack cut before its rate", {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89}, -1},
      {"MPEG-1 pack cut before its rate", {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B}, -1},
      {"empty", {}, -1},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(ReadPackMuxRate(C.Bytes.data(), C.Bytes.size()), C.Rate) << C.What;
  EXPECT_EQ(ReadPackMuxRate(nullptr, 20), -1);
}

TEST(SequenceRate, TheLineStandardComesFromTheFirstSequenceHeader) {
  const std::vector<uint8_t> Pal = {0, 0, 1, 0xBA, 7, 0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x23, 0, 0};
  const std::vector<uint8_t> Ntsc = {9, 0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, 0x34, 0, 0};
  const std::vector<uint8_t> Odd = {0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, 0x3F};
  EXPECT_EQ(SequenceIsPal(Pal.data(), Pal.size()), 1);
  EXPECT_EQ(SequenceIsPal(Ntsc.data(), Ntsc.size()), 0);
  EXPECT_EQ(SequenceIsPal(Odd.data(), Odd.size()), -1);
  EXPECT_EQ(SequenceIsPal(Ntsc.data(), 7), -1) << "a header cut before its rate";
  EXPECT_EQ(SequenceIsPal(nullptr, 9), -1);
}

TEST(ConvertedIndex, HeaderFieldsAreReplacedAndEverythingElseKept) {
  IndexHeader H;
  for (size_t I = 0; I < H.size(); ++I)
    H[I] = uint8_t(0xA0 ^ I);
  const IndexHeader Before = H;
  PatchHeader(H, 0x01020304, true);
  const std::vector<std::pair<size_t, std::vector<uint8_t>>> Fields = {
      {16, {4, 3, 2, 1}},         {20, {4, 3, 2, 1}},       {28, {4, 3, 2, 1}},
      {40, {2}},                  {44, {0, 0, 0, 0}},       {48, {0x60, 0x01}},
      {50, {0x20, 0x01}},         {52, {0xB8, 0x87, 0x15, 0x00}}, // 1,411,000
      {56, {0xB9, 0x93, 0x11, 0x00}},                              // 1,151,929
      {60, {0x00, 0x6B, 0x03, 0x00}},                              // 224,000
      {64, {0}},                  {65, {2}},
  };
  std::vector<bool> Touched(H.size(), false);
  for (const auto &[At, Bytes] : Fields)
    for (size_t I = 0; I < Bytes.size(); ++I) {
      EXPECT_EQ(H[At + I], Bytes[I]) << "offset " << At + I;
      Touched[At + I] = true;
    }
  for (size_t I = 0; I < H.size(); ++I) {
    if (!Touched[I]) {
      EXPECT_EQ(H[I], Before[I]) << "offset " << I;
    }
  }
  PatchHeader(H, 1, false);
  EXPECT_EQ(H[50], 240);
  EXPECT_EQ(H[51], 0);
}

TEST(ConvertedIndex, RecordCarriesNumberKindPositionAndPackedThumbnail) {
  uint8_t Picture[kThumbnailPixelBytes];
  for (size_t I = 0; I < sizeof Picture; ++I)
    Picture[I] = uint8_t(I * 7);
  const IndexRecord R = MakeRecord(0x0A0B0C0D, 3, 0x1122334455667788ull, Picture);
  const uint8_t Head[20] = {0x0D, 0x0C, 0x0B, 0x0A, 0, 0, 3, 0, 0x88, 0x77,
                            0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x0D, 0x0C, 0x0B, 0x0A};
  for (size_t I = 0; I < 20; ++I)
    EXPECT_EQ(R[I], Head[I]) << I;
  for (size_t I = 0; I < kThumbnailPackedBytes; ++I)
    ASSERT_EQ(R[20 + I], uint8_t((Picture[2 * I] & 0xF0) | (Picture[2 * I + 1] >> 4))) << I;
}

TEST(ConvertedIndex, SourcePositionsScaleToTheOutputRateUnlessTheRateIsUnknown) {
  struct Case {
    uint64_t Position;
    int32_t Rate;
    uint64_t Expected;
  };
  const Case Cases[] = {
      {1260000, 1260000, 174300 - 85988}, // a second in
      {100, 1260000, 13},                 // below the lead: kept
      {12600000, 1260000, 1743000 - 85988},
      {5000000, 0, 5000000}, // no rate: unconverted (no division by zero)
      {5000000, -1, 5000000},
      {~0ull, 50, ~0ull / 50 - 85988}, // damaged: saturates, never wraps
  };
  for (const Case &C : Cases)
    EXPECT_EQ(ConvertSourcePosition(C.Position, C.Rate), C.Expected) << C.Position << " at " << C.Rate;
}

// Records as the source index gives them: (position, audio kind).
struct SourceRecords {
  std::deque<std::pair<uint64_t, uint8_t>> Left;
  size_t read(uint8_t *B, size_t N) {
    if (Left.empty() || N < kIndexRecordBytes)
      return 0;
    std::fill_n(B, N, 0);
    B[6] = Left.front().second;
    for (int I = 0; I < 8; ++I)
      B[8 + I] = uint8_t(Left.front().first >> (8 * I));
    Left.pop_front();
    return kIndexRecordBytes;
  }
};

TEST(SourceIndexWalk, AudioKindsFollowTheSourceRecords) {
  // Rate 174300 makes converted = position - 85988.
  const uint64_t Lead = 85988;
  {
    SCOPED_TRACE("finished source: only kind changes matter");
    SourceRecords S{{{0, 1}, {Lead + 100, 1}, {Lead + 5000, 2}, {Lead + 9000, 2}}};
    SourceIndexReader R([&](uint8_t *B, size_t N) { return S.read(B, N); }, 174300);
    R.start();
    EXPECT_EQ(R.kindForScene(0, false), 1);     // pending (0, 1) applies; next kind change at 5000
    EXPECT_EQ(R.kindForScene(4000, false), 1);  // before the change
    EXPECT_EQ(R.kindForScene(5000, false), 2);  // at it
    EXPECT_EQ(R.kindForScene(90000, false), 2); // no more records
  }
  {
    SCOPED_TRACE("recording: every record read, later records may come");
    SourceRecords S{{{0, 3}, {Lead + 100, 4}}};
    SourceIndexReader R([&](uint8_t *B, size_t N) { return S.read(B, N); }, 174300);
    R.start();
    EXPECT_EQ(R.kindForScene(0, true), 3);
    EXPECT_EQ(R.kindForScene(200, true), 4);
    S.Left.push_back({Lead + 1000, 5});
    EXPECT_EQ(R.kindForScene(2000, true), 5);
  }
  {
    SCOPED_TRACE("no source index: kind 1");
    SourceIndexReader R([](uint8_t *, size_t) { return size_t(0); }, 0);
    R.start();
    EXPECT_EQ(R.kindForScene(0, false), 1);
  }
}

TEST(EngineTexts, OnlyTheirOwnPlaceholderIsFilled) {
  EXPECT_EQ(formatText("Converting (%d%%)", 42), "Converting (42%)");
  EXPECT_EQ(formatText("a '%s' b", "x%dy"), "a 'x%dy' b");
  EXPECT_EQ(formatText("%n%s%s", "v"), "%nv%s");
}

class DiskSpaceRule : public tavisk::testing::TempMachineRoot {
protected:
  void TearDown() override {
    tavisk::kernel::restoreHostCalls();
    TempMachineRoot::TearDown();
  }
};

std::string FatFolderOfTest;

TEST_F(DiskSpaceRule, LargeOutputsNeedAKnownOrListedFileSystem) {
  // Drive F: lies on vfat as the host tells it; C: is the host's own.
  FatFolderOfTest = rootHostPath() + "/media/fat";
  tavisk::kernel::DriveDefinition D;
  D.Letter = 'F';
  D.HostFolder = FatFolderOfTest;
  D.Type = DRIVE_FIXED;
  ASSERT_EQ(tavisk::kernel::defineDrive(D), ERROR_SUCCESS);
  tavisk::kernel::hostCalls().fileSystemType = [](const char *Path) -> long long {
    return std::string(Path).rfind(FatFolderOfTest, 0) == 0 ? 0x4d44 : 0xEF53;
  };
  ASSERT_TRUE(CreateDirectory("F:\\out", nullptr));
  ASSERT_TRUE(CreateDirectory("C:\\out", nullptr));
  EXPECT_EQ(VolumeFileSystem("F:\\out\\a.mpg"), "FAT32");

  const uint64_t Large = 5ull << 30, Small = 1 << 20;
  struct Case {
    const char *Path;
    uint64_t Bytes;
    const char *List;
    bool Enough;
  };
  const Case Cases[] = {
      {"F:\\out\\a.mpg", Small, "", true},          // under 4 GiB: any file system
      {"F:\\out\\a.mpg", Large, ".;FAT32;", true},  // listed after the first character
      {"F:\\out\\a.mpg", Large, ";FAT32;", false},  // at the first character: does not count
      {"F:\\out\\a.mpg", Large, "", false},
      {"F:\\out\\a.mpg", Large, ".;fat32;", false}, // exact names
      {"C:\\out\\a.mpg", Large, "", true},          // NTFS
      {"C:\\out\\a.mpg", ~0ull >> 1, "", false},    // more than is free
  };
  for (const Case &C : Cases)
    EXPECT_EQ(HasEnoughDiskSpace(C.Path, C.Bytes, C.List), C.Enough) << C.Path << " " << C.Bytes << " " << C.List;
}

TEST_F(DiskSpaceRule, AVolumeThatNeverAnswersEndsTheWalk) {
  tavisk::kernel::hostCalls().fileSystemType = [](const char *) -> long long {
    errno = EACCES;
    return -1;
  };
  // The walk ends at the root with an unknown file system: small outputs
  // still fit, large ones are refused.
  EXPECT_EQ(VolumeFileSystem("C:\\deep\\er\\a.mpg"), "");
  EXPECT_FALSE(HasEnoughDiskSpace("C:\\", 5ull << 30, ".;NTFS;"));
}

} // namespace
} // namespace mpegdown
