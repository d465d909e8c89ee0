// The index layout byte for byte against fixtures written out by offset,
// and the reader on damaged index data.
#include "filters/common/capsule_format.h"

#include "codec/psmux/psmux.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tavisk::capsule;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first by shifting, so the expected bytes do not depend on the structs under
// test. The buffer must already reach past At, as indexing does not grow it.
void putU16(Bytes &B, size_t At, uint16_t V) {
  B[At] = uint8_t(V);
  B[At + 1] = uint8_t(V >> 8);
}
void putU32(Bytes &B, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I)
    B[At + I] = uint8_t(V >> (8 * I));
}

// Gives the object's raw bytes, so a comparison also covers the reserved fields. T must be
// trivially copyable for the memcpy.
template <typename T> Bytes bytesOf(const T &Value) {
  Bytes B(sizeof Value);
  std::memcpy(B.data(), &Value, sizeof Value);
  return B;
}

// The header every writer starts from: magic, sizes, the constant 4.
Bytes fixedHeader(uint32_t Count) {
  // Sizes and offsets are literals instead of the header's constants, so a changed constant shows
  // up as a mismatch.
  Bytes B(328, 0);
  B[0] = 0x53, B[1] = 0x53, B[2] = 0x69, B[3] = 0x78;
  putU32(B, 4, 328);
  putU16(B, 10, 16);
  putU16(B, 12, 7204);
  putU32(B, 16, Count);
  putU32(B, 20, Count);
  putU32(B, 28, Count);
  B[42] = 4;
  return B;
}

// An encoder parameter set with the fields the header takes.
struct SetupFixture {
  PsmuxThumbDesc Thumb{80, 60, 5};
  PsmuxVideoParam Video{};
  PsmuxAudioParam Audio{48000, 2, 16, 0, 256000, 1, 0};
  // The lists and Setup point at members of this same object. A copy would still refer to the
  // original's members, so each test constructs its own.
  PsmuxVideoParam *VideoList[1] = {&Video};
  PsmuxAudioParam *AudioList[1] = {&Audio};
  PsmuxSetup Setup{};
  SetupFixture() {
    // The width of 704 differs from the display width of 720 so that a header built from the wrong
    // pair is noticed.
    Video.dwWidth = 704;
    Video.dwHeight = 480;
    Video.dwDisplayWidth = 720;
    Video.dwDisplayHeight = 480;
    Video.dwBitRate = 4000000;
    Video.pThumbDesc = &Thumb;
    Setup.dwMuxType = 2;
    Setup.dwMuxRate = 4800000;
    Setup.dwVideoCount = 1;
    Setup.dwAudioCount = 1;
    Setup.ppVideoParam = VideoList;
    Setup.ppAudioParam = AudioList;
  }
};

TEST(CapsuleHeader, WithoutThumbnailsIsTheFixedHeaderWithCountZero) {
  // Empty fields mean null Start and Setup, so nothing but the fixed values may be non-zero.
  CapsuleHeader Header = buildHeader({});
  EXPECT_EQ(bytesOf(Header), fixedHeader(0));
}

TEST(CapsuleHeader, StartRecordAndEncoderParametersFillTheirFields) {
  // SYSTEMTIME puts the day of the week before the day: 3 is the weekday and 16 the date. The 999
  // milliseconds have no place in the header.
  SYSTEMTIME Start{2026, 12, 3, 16, 15, 4, 5, 999};
  SetupFixture F;
  CapsuleHeader Header = buildHeader({3, &Start, 0x1F2, &F.Setup});

  Bytes Want = fixedHeader(3);
  putU16(Want, 32, 2026);
  Want[34] = 12;
  Want[35] = 16;
  // 54000 + 240 + 5 = 54245 seconds.
  putU32(Want, 36, 15 * 3600 + 4 * 60 + 5);
  Want[40] = 0xF2; // low 8 bits of the quality code
  putU16(Want, 48, 720); // the coded size, not the input size
  putU16(Want, 50, 480);
  putU32(Want, 52, 4800000);
  putU32(Want, 56, 4000000);
  putU32(Want, 60, 256000);
  Want[64] = 1;
  Want[65] = 0;
  EXPECT_EQ(bytesOf(Header), Want);
}

TEST(CapsuleHeader, AudioFrequencyFlagAndModeFollowTheFirstAudioStream) {
  struct Case {
    DWORD FrequencyIndex, ModeIndex;
    uint8_t Flag, Mode;
  } Cases[] = {
      {0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 1, 2}, {0, 3, 0, 3}, {1, 4, 1, 0}, {7, 0xFFFFFFFF, 1, 0},
  };
  // Flag and mode vary independently: any frequency index but 0 sets the flag, and mode indexes 4
  // and 0xFFFFFFFF both fall back to 0.
  for (const Case &C : Cases) {
    SetupFixture F;
    F.Audio.dwFrequencyIndex = C.FrequencyIndex;
    F.Audio.dwModeIndex = C.ModeIndex;
    Bytes B = bytesOf(buildHeader({0, nullptr, 0, &F.Setup}));
    EXPECT_EQ(B[64], C.Flag) << C.FrequencyIndex;
    EXPECT_EQ(B[65], C.Mode) << C.ModeIndex;
  }
}

TEST(CapsuleHeader, AWholeHeaderKeepsEveryByteButTheCounts) {
  Bytes Whole(328);
  // The pattern puts non-zero values in the reserved bytes near the counts, so clearing or
  // rebuilding them would show. It also lacks the magic, which withRecordCount does not check.
  for (size_t I = 0; I < Whole.size(); ++I)
    Whole[I] = uint8_t(I * 13 + 1);
  CapsuleHeader Received;
  std::memcpy(&Received, Whole.data(), 328);

  Bytes Want = Whole;
  // Offset 24 lies between the second and third count and must keep its received bytes.
  putU32(Want, 16, 9);
  putU32(Want, 20, 9);
  putU32(Want, 28, 9);
  EXPECT_EQ(bytesOf(withRecordCount(Received, 9)), Want);
}

TEST(CapsuleIndexRecord, HeadBodyAndFortyBitPosition) {
  struct Case {
    uint64_t Position;
    uint32_t Low, High;
  } Cases[] = {
      {0, 0, 0},
      {0x12'3456'789AULL, 0x3456789A, 0x12},
      {0xFF'FFFF'FFFFULL, 0xFFFFFFFF, 0xFF},
      // Bits above 39 are not representable: only bits 32-39 land in the head.
      {0xAB12'3456'789AULL, 0x3456789A, 0x12},
  };
  Bytes Thumb(7200);
  for (size_t I = 0; I < Thumb.size(); ++I)
    Thumb[I] = uint8_t(I * 31 + 7);
  for (const Case &C : Cases) {
    CapsuleIndexRecord Record = buildIndexRecord(41, TVAUDIO_STEREO, C.Position, Thumb.data());
    Bytes Want(7220, 0);
    putU32(Want, 0, 41);
    Want[6] = 1;
    putU32(Want, 8, C.Low);
    putU32(Want, 12, C.High);
    putU32(Want, 16, 41);
    std::memcpy(Want.data() + 20, Thumb.data(), 7200);
    EXPECT_EQ(bytesOf(Record), Want) << std::hex << C.Position;
    // MaxRecordPosition acts as the mask here: 0xAB123456789A comes back as 0x123456789A.
    EXPECT_EQ(recordPosition(Record), C.Position & MaxRecordPosition);
  }
}

TEST(CapsuleIndexRecord, AudioKindFromTheTvAudioMode) {
  struct Case {
    uint32_t Mode;
    uint8_t Kind;
  } Cases[] = {
      {0, 0},     {TVAUDIO_MONO, 0}, {TVAUDIO_STEREO, 1}, {TVAUDIO_MONO | TVAUDIO_STEREO, 0},
      {TVAUDIO_LANG_A, 0}, {TVAUDIO_LANG_A | TVAUDIO_STEREO, 1}, {TVAUDIO_LANG_B, 2},
      {TVAUDIO_LANG_C, 2}, {TVAUDIO_LANG_B | TVAUDIO_MONO, 2},    {TVAUDIO_LANG_C | TVAUDIO_STEREO, 2},
  };
  // With LANG_B or LANG_C set, the mono and stereo bits no longer matter; without them, mono
  // cancels stereo.
  for (const Case &C : Cases)
    EXPECT_EQ(audioKind(C.Mode), C.Kind) << std::hex << C.Mode;
}

TEST(Thumbnail, TwoPixelsInThreeBytesHighNibbleFirstBottomRowStoredFirst) {
  Bytes Thumb(7200, 0);
  // Top row, first pair.
  setThumbnailPixel(Thumb.data(), 0, 0, {0x1, 0x2, 0x3});
  setThumbnailPixel(Thumb.data(), 1, 0, {0x4, 0x5, 0x6});
  // Bottom row, last pair.
  setThumbnailPixel(Thumb.data(), 78, 59, {0xA, 0xB, 0xC});
  setThumbnailPixel(Thumb.data(), 79, 59, {0xD, 0xE, 0xF});

  Bytes Want(7200, 0);
  // The top row is stored last, at 59 x 120 = 7080.
  Want[59 * 120 + 0] = 0x12; // blue 1, green 2
  Want[59 * 120 + 1] = 0x34; // red 3, blue 4
  Want[59 * 120 + 2] = 0x56; // green 5, red 6
  // The bottom row is stored first, and the pair of pixels 78 and 79 starts at 78 / 2 x 3 = 117.
  Want[117] = 0xAB;
  Want[118] = 0xCD;
  Want[119] = 0xEF;
  EXPECT_EQ(Thumb, Want);

  // An odd X takes blue from the shared middle byte and green and red from the third.
  Pixel12 P = thumbnailPixel(Thumb.data(), 1, 0);
  EXPECT_EQ(P.Blue, 4);
  EXPECT_EQ(P.Green, 5);
  EXPECT_EQ(P.Red, 6);

  Bytes Rgb(ThumbnailRgbSize);
  thumbnailToRgb(Thumb.data(), Rgb.data());
  // Output order is red, green, blue, the reverse of the stored order; 3 x 17 = 51 = 0x33.
  EXPECT_EQ(Rgb[0], 0x33); // red 3 of the top-left pixel
  EXPECT_EQ(Rgb[1], 0x22);
  EXPECT_EQ(Rgb[2], 0x11);
  size_t Last = ThumbnailRgbSize - 3;
  EXPECT_EQ(Rgb[Last], 0xFF);
  EXPECT_EQ(Rgb[Last + 1], 0xEE);
  EXPECT_EQ(Rgb[Last + 2], 0xDD);
}

// Index data of Count records after a header claiming Claimed.
Bytes indexData(uint32_t Claimed, uint32_t Count) {
  // The claimed count goes into the header unchecked, so it can disagree with the records that
  // follow.
  Bytes B = fixedHeader(Claimed);
  Bytes Thumb(7200, 0);
  // Full red in the top-left pixel makes the first RGB byte 0xFF, which shows that the picture was
  // found at the right offset.
  setThumbnailPixel(Thumb.data(), 0, 0, {0, 0, 0xF});
  for (uint32_t N = 0; N < Count; ++N)
    for (uint8_t Byte : bytesOf(buildIndexRecord(N, 0, 2048ull * N, Thumb.data())))
      B.push_back(Byte);
  return B;
}

TEST(IndexReader, ReadsHeaderRecordsAndPictures) {
  Bytes Data = indexData(2, 2);
  Data.resize(Data.size() + 100); // a record cut short by a kill stays unread
  IndexReader Reader;
  // The space after the header is 2 x 7220 + 100 bytes; divided by 7220 it gives 2, which matches
  // the claimed count.
  ASSERT_EQ(Reader.open(Data), IndexError::None);
  EXPECT_EQ(Reader.recordCount(), 2u);
  CapsuleIndexRecord Record;
  // Record 1 starts at 328 + 7220 = 7548, so a wrong stride would fail here where record 0 would
  // not reveal it.
  ASSERT_EQ(Reader.record(1, Record), IndexError::None);
  EXPECT_EQ(Record.RecordNumber, 1u);
  EXPECT_EQ(recordPosition(Record), 2048u);
  Bytes Rgb(ThumbnailRgbSize);
  ASSERT_EQ(Reader.thumbnailRgb(1, Rgb.data()), IndexError::None);
  EXPECT_EQ(Rgb[0], 0xFF);
  // The count itself is the first number refused, even though 100 bytes still follow the last
  // record.
  EXPECT_EQ(Reader.record(2, Record), IndexError::NoRecord);
  EXPECT_EQ(Reader.thumbnailRgb(2, Rgb.data()), IndexError::NoRecord);
}

TEST(IndexReader, RefusesDamagedIndexData) {
  struct Case {
    const char *What;
    Bytes Data;
    IndexError Error;
  };
  // Changes one field of otherwise valid one-record data, so the expected error can come only from
  // that field. Width is in bytes, and any value but 2 or 4 writes a single byte.
  auto Patched = [](size_t At, uint32_t Value, int Width) {
    Bytes B = indexData(1, 1);
    if (Width == 2)
      putU16(B, At, uint16_t(Value));
    else if (Width == 4)
      putU32(B, At, Value);
    else
      B[At] = uint8_t(Value);
    return B;
  };
  Bytes CutHeader = fixedHeader(0);
  CutHeader.resize(327);
  Bytes CutRecord = indexData(1, 1);
  // One byte short of a record: 7219 / 7220 is 0, below the claimed count of 1.
  CutRecord.resize(328 + 7219);
  Case Cases[] = {
      {"empty", {}, IndexError::TooShort},
      {"header cut", CutHeader, IndexError::TooShort},
      {"magic", Patched(3, 'X', 1), IndexError::BadMagic},
      {"header size", Patched(4, 324, 4), IndexError::BadSizes},
      {"record head size", Patched(10, 20, 2), IndexError::BadSizes},
      {"record body size", Patched(12, 7200, 2), IndexError::BadSizes},
      {"count beyond the file", indexData(3, 2), IndexError::CountTooLarge},
      {"huge count", indexData(0xFFFFFFFF, 1), IndexError::CountTooLarge},
      {"last record truncated", CutRecord, IndexError::CountTooLarge},
  };
  for (const Case &C : Cases) {
    IndexReader Reader;
    EXPECT_EQ(Reader.open(C.Data), C.Error) << C.What;
    CapsuleIndexRecord Record;
    // A refused open must leave the reader empty, so even record 0 is not available.
    EXPECT_EQ(Reader.record(0, Record), IndexError::NoRecord) << C.What;
  }
}

TEST(LiveMapping, FirstBlockIsWrittenToHalfBAndReadFromItWithCounterOne) {
  // The writer fills half B at counter 0, and a reader woken with 1 takes B while the writer moves
  // on to A. Parity thus keeps the two on different halves for the same counter value.
  EXPECT_EQ(liveWriteHalf(0), LiveHalfBOffset);
  EXPECT_EQ(liveReadHalf(1), LiveHalfBOffset);
  EXPECT_EQ(liveWriteHalf(1), LiveHalfAOffset);
  EXPECT_EQ(liveReadHalf(2), LiveHalfAOffset);
  EXPECT_EQ(LiveHalfBOffset, 1048584u);
  // 2097160 + 7220 + 1041356 = 3145736, so 1041356 bytes remain between the end of the record and
  // the end of the mapping.
  EXPECT_EQ(LiveRecordOffset + RecordSize + 1041356, LiveMappingSize);
}

} // namespace
