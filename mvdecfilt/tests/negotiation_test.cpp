// Negotiation: what the filter learns from the input's sequence header, the
// seven offered output types, which output types it accepts, and the
// conversion code and pitch each one gives the core.
#include <gtest/gtest.h>

#include <cstring>

#include "mvdecfilt/tests/harness.h"
#include "mvdecfilt/tests/streams.h"
#include "platform/kernel/kernel.h"

namespace mvdecfilt::test {
namespace {

// Defaults describe a header the parser accepts: 720x480 at 25 frames a second. The bit rate
// counts units of 400 bits a second, so 20000 is 8 Mbit/s, and Vbv counts units of 2048 bytes, so
// 112 is 229376 bytes. Marker is a field so that a test can break it.
struct HeaderFields {
  int Width = 720, Height = 480, Aspect = 2, RateCode = 3;
  uint32_t BitRate = 20000;
  int Marker = 1, Vbv = 112, Constrained = 0;
  bool IntraMatrix = false, NonIntraMatrix = false;
};

// Defaults are main profile, main level and 4:2:0. The three extension values hold high-order bits
// of the sizes and the bit rate, which the parser accepts only as 0.
struct ExtensionFields {
  int Profile = 4, Level = 8, Chroma = 1, HExt = 0, VExt = 0, RateExt = 0;
};

// Writes the fields in bitstream order. The plain header is 32 + 64 bits = 12 bytes, each matrix
// adds 64 bytes, and the extension is 32 + 48 bits = 10 bytes. That gives the stored lengths the
// tests expect: 12, 140 with both matrices, 22 with the extension and 150 with everything.
std::vector<uint8_t> header(const HeaderFields &H, std::optional<ExtensionFields> E = std::nullopt,
                            int StuffingBeforeExtension = 0) {
  mvdec::testing::StreamBuilder S;
  S.startCode(0xB3);
  S.bits(H.Width, 12);
  S.bits(H.Height, 12);
  S.bits(H.Aspect, 4);
  S.bits(H.RateCode, 4);
  S.bits(H.BitRate, 18);
  S.bits(H.Marker, 1);
  S.bits(H.Vbv, 10);
  S.bits(H.Constrained, 1);
  S.bits(H.IntraMatrix, 1);
  if (H.IntraMatrix)
    for (int I = 0; I < 64; ++I)
      S.bits(16, 8);
  // This flag follows the first matrix, not the first flag. The intra matrix therefore starts one
  // bit before a byte boundary, and a parser has to read it bit by bit or shifted.
  S.bits(H.NonIntraMatrix, 1);
  if (H.NonIntraMatrix)
    for (int I = 0; I < 64; ++I)
      S.bits(16, 8);
  S.align();
  // Zero bytes are legal stuffing ahead of a start code, so the parser must skip them to find the
  // extension.
  for (int I = 0; I < StuffingBeforeExtension; ++I)
    S.bits(0, 8);
  if (E) {
    S.startCode(0xB5);
    // Identifier 1 marks a sequence extension among the extensions that share the B5 start code.
    S.bits(1, 4);
    S.bits(0, 1);
    S.bits(E->Profile, 3);
    S.bits(E->Level, 4);
    S.bits(1, 1);
    S.bits(E->Chroma, 2);
    S.bits(E->HExt, 2);
    S.bits(E->VExt, 2);
    S.bits(E->RateExt, 12);
    S.bits(1, 1);
    S.bits(0, 8);
    S.bits(0, 1);
    S.bits(0, 7);
  }
  return S.Bytes;
}

// Feeds the parser whole, padded and cut headers. For refused rows only the refusal is checked, so
// their last two columns have no effect.
TEST(SequenceHeader, AcceptedAndRefusedHeaders) {
  struct Case {
    const char *Name;
    std::vector<uint8_t> Bytes;
    bool Accepted;
    bool Mpeg2;
    uint32_t StoredLength;
  };
  HeaderFields Plain;
  HeaderFields Matrices;
  Matrices.IntraMatrix = Matrices.NonIntraMatrix = true;
  // Takes its argument by value, so Plain and Main stay unchanged and a row differs from them only
  // by its own change.
  auto with = [](auto F, auto Change) {
    Change(F);
    return F;
  };
  ExtensionFields Main;
  std::vector<uint8_t> Trailing = header(Plain);
  Trailing.insert(Trailing.end(), {0, 0});
  std::vector<uint8_t> BeforeGop = header(Plain);
  BeforeGop.insert(BeforeGop.end(), {0, 0, 1, 0xB8, 0, 8, 0, 0});
  std::vector<uint8_t> CutExtension = header(Plain, Main);
  // Keeps the 12 header bytes and 6 of the extension's 10, so the extension starts but does not
  // finish.
  CutExtension.resize(18);
  std::vector<uint8_t> CutMatrix = header(Matrices);
  // Keeps 28 of the 128 matrix bytes, so the block ends inside the first matrix.
  CutMatrix.resize(40);
  const Case Cases[] = {
      {"MPEG-1 header alone", header(Plain), true, false, 12},
      {"both matrices", header(Matrices), true, false, 140},
      {"matrices and extension", header(Matrices, Main), true, true, 150},
      {"main profile, main level, 4:2:0", header(Plain, Main), true, true, 22},
      {"simple profile, low level", header(Plain, with(Main, [](auto &E) { E.Profile = 5, E.Level = 10; })), true,
       true, 22},
      {"stuffing before the extension is not kept", header(Plain, Main, 5), true, true, 22},
      {"two trailing zero bytes are not kept", Trailing, true, false, 12},
      {"a following group header is not kept", BeforeGop, true, false, 12},
      {"high-1440 level", header(Plain, with(Main, [](auto &E) { E.Level = 6; })), false, false, 0},
      {"high level", header(Plain, with(Main, [](auto &E) { E.Level = 4; })), false, false, 0},
      {"4:2:2 chroma", header(Plain, with(Main, [](auto &E) { E.Chroma = 2; })), false, false, 0},
      {"high profile", header(Plain, with(Main, [](auto &E) { E.Profile = 1; })), false, false, 0},
      {"horizontal size extension", header(Plain, with(Main, [](auto &E) { E.HExt = 1; })), false, false, 0},
      {"vertical size extension", header(Plain, with(Main, [](auto &E) { E.VExt = 2; })), false, false, 0},
      {"bit rate extension", header(Plain, with(Main, [](auto &E) { E.RateExt = 1; })), false, false, 0},
      {"marker bit 0", header(with(Plain, [](auto &H) { H.Marker = 0; })), false, false, 0},
      {"aspect ratio 0", header(with(Plain, [](auto &H) { H.Aspect = 0; })), false, false, 0},
      {"frame rate code 0", header(with(Plain, [](auto &H) { H.RateCode = 0; })), false, false, 0},
      {"matrix cut off by the block's end", CutMatrix, false, false, 0},
      {"extension cut off by the block's end",
       CutExtension, false, false, 0},
      {"not a sequence header", {0, 0, 1, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0}, false, false, 0},
      {"empty block", {}, false, false, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    SequenceHeaderInfo Info;
    // Starts as true, so the MPEG-1 rows pass only if the parser really writes false.
    bool Mpeg2 = true;
    // Exactly the block's bytes, so a read past it shows under the sanitizer.
    std::unique_ptr<uint8_t[]> Exact(new uint8_t[C.Bytes.size() + 1]);
    if (!C.Bytes.empty())
      std::memcpy(Exact.get(), C.Bytes.data(), C.Bytes.size());
    ASSERT_EQ(parseSequenceHeader(Exact.get(), C.Bytes.size(), Info, Mpeg2), C.Accepted);
    if (!C.Accepted)
      continue;
    EXPECT_EQ(Mpeg2, C.Mpeg2);
    EXPECT_EQ(Info.HorizontalSize, 720);
    EXPECT_EQ(Info.VerticalSize, 480);
    ASSERT_EQ(Info.StoredLength, C.StoredLength);
    // The kept copy starts with the header as it came.
    EXPECT_EQ(std::memcmp(Info.Stored, C.Bytes.data(), std::min<size_t>(C.StoredLength, 12)), 0);
    if (C.Mpeg2) {
      // The extension fills the last 10 bytes and its fourth byte is the start code value. For a
      // length of 22 that is index 15, right after the 12 header bytes and 00 00 01. The row with
      // 5 stuffing bytes expects the same index, which shows that the copy closes the gap.
      EXPECT_EQ(Info.Stored[C.StoredLength - 10 + 3], 0xB5) << "the extension ends the copy";
    }
  }
}

TEST(SequenceHeader, FramePeriodsAndBufferSizes) {
  // Indexed by frame rate code, in units of 100 ns. The values follow no single rounding rule: 24
  // frames a second is 416666.67 and is listed as 416666, while 29.97 is 333666.67 and is listed
  // as 333667. They must be matched as they stand.
  const int64_t Periods[16] = {0,      417083, 416666, 400000, 333667, 333333, 200000, 166833,
                               166666, 0,      0,      0,      0,      0,      0,      0};
  // Starts at 1 because code 0 is refused outright. Codes 9 to 15 are accepted, with a period of
  // 0.
  for (int Code = 1; Code < 16; ++Code) {
    HeaderFields H;
    H.RateCode = Code;
    std::vector<uint8_t> B = header(H);
    SequenceHeaderInfo Info;
    bool Mpeg2;
    ASSERT_TRUE(parseSequenceHeader(B.data(), B.size(), Info, Mpeg2)) << Code;
    EXPECT_EQ(Info.FramePeriod, Periods[Code]) << Code;
  }
  struct Case {
    uint32_t BitRate;
    int Vbv, Constrained;
    uint32_t Size;
  };
  // The expected size is twice the decoder buffer: a Vbv of 4 is 4 * 2048 = 8192 bytes, so 16384,
  // and 112 gives 229376, so 458752. Variable rate raises a small buffer to 40960 before the
  // doubling, and the constrained flag brings a large one down to the same value.
  const Case Sizes[] = {
      {0x3FFFF, 1, 0, 81920},   // variable rate with a tiny buffer: 40960 twice
      {0, 4, 0, 81920},         // bit rate 0 counts as variable
      {20000, 4, 0, 16384},     // a constant rate keeps the stated buffer
      {20000, 112, 0, 458752},  // main level
      {20000, 112, 1, 81920},   // constrained parameters cap at 40960
  };
  for (const Case &C : Sizes) {
    HeaderFields H;
    H.BitRate = C.BitRate;
    H.Vbv = C.Vbv;
    H.Constrained = C.Constrained;
    std::vector<uint8_t> B = header(H);
    SequenceHeaderInfo Info;
    bool Mpeg2;
    ASSERT_TRUE(parseSequenceHeader(B.data(), B.size(), Info, Mpeg2));
    EXPECT_EQ(Info.InputBufferSize, C.Size) << C.Vbv;
  }
}

class Negotiation : public FilterTest {};

// Checks three input types in a row on one filter, so each check also shows what the one before
// left behind.
TEST_F(Negotiation, InputTypesAdoptTheHeader) {
  HeaderFields Small;
  Small.BitRate = 0x3FFFF;
  Small.Vbv = 1;
  // An MPEG-1 payload with an MPEG-2 extension is MPEG-2 all the same.
  const CMediaType First = mpeg1Type(header(Small, ExtensionFields{}));
  ASSERT_EQ(Filter->CheckInputType(&First), S_OK);
  EXPECT_TRUE(Filter->isMpeg2());
  // The header alone asks for 81920 bytes, as in the size table above, but the filter's capacity
  // comes out at 131072. The larger 458752 further down is taken as it is.
  EXPECT_EQ(Filter->bufferCapacity(), 131072u);
  EXPECT_EQ(Filter->sequenceInfo().FramePeriod, 400000);

  HeaderFields Main;
  const CMediaType Second = mpeg2Type(header(Main));
  ASSERT_EQ(Filter->CheckInputType(&Second), S_OK);
  EXPECT_FALSE(Filter->isMpeg2()) << "the header decides, not the subtype";
  EXPECT_EQ(Filter->bufferCapacity(), 458752u);
  // Starts at a value the property cannot have, so a call that writes nothing would show.
  int Value = -1;
  Filter->getProperty(ISMPEG2, &Value);
  EXPECT_EQ(Value, 0);

  // A raw stream type without a format block changes nothing.
  CMediaType Stream;
  Stream.majortype = MEDIATYPE_Stream;
  Stream.subtype = MEDIASUBTYPE_MPEG2_VIDEO;
  // The type is accepted without a header to read, so capacity and picture size must still be
  // those of the second type.
  EXPECT_EQ(Filter->CheckInputType(&Stream), S_OK);
  EXPECT_EQ(Filter->bufferCapacity(), 458752u);
  EXPECT_EQ(Filter->sequenceInfo().HorizontalSize, 720);
}

// Each case starts again from a type built by mpeg1Type and changes it, so a refusal points to
// that change and not to a leftover.
TEST_F(Negotiation, RefusedInputTypes) {
  const std::vector<uint8_t> Good = header(HeaderFields{});
  struct Case {
    const char *Name;
    CMediaType Type;
  };
  std::vector<Case> Cases;
  CMediaType T = mpeg1Type(Good);
  T.formattype = FORMAT_VideoInfo;
  Cases.push_back({"video info format", T});
  T = mpeg1Type(Good);
  T.majortype = MEDIATYPE_Stream;
  T.subtype = MEDIASUBTYPE_MPEG1Payload;
  Cases.push_back({"stream major type with a payload subtype", T});
  T = mpeg1Type(Good);
  T.subtype = MEDIASUBTYPE_MPEG1Video;
  Cases.push_back({"MPEG-1 video subtype as video", T});
  T = mpeg1Type(header(HeaderFields{}, ExtensionFields{4, 6, 1, 0, 0, 0}));
  Cases.push_back({"high-1440 level", T});
  T = mpeg1Type(Good);
  // The stated length claims 100000 bytes while the block ends 8 bytes into the header. The check
  // has to go by the block's size, or it would read far past it.
  reinterpret_cast<MPEG1VIDEOINFO *>(T.pbFormat)->cbSequenceHeader = 100000;
  T.cbFormat = offsetof(MPEG1VIDEOINFO, bSequenceHeader) + 8;
  Cases.push_back({"stated length beyond the block", T});
  T = mpeg1Type(Good);
  // Twenty bytes do not even cover the VIDEOINFOHEADER, so the length field itself is out of
  // reach.
  T.cbFormat = 20;
  Cases.push_back({"block shorter than its header", T});
  for (const Case &C : Cases)
    EXPECT_EQ(Filter->CheckInputType(&C.Type), E_INVALIDARG) << C.Name;
}

TEST_F(Negotiation, WithoutMmxEveryVideoTypeIsRefused) {
  // The flags must be overridden before the filter is made. They are changed again right
  // afterwards, yet the filter still has to report 0, so it must hold what it saw at creation.
  // Changing them before the expectations also keeps a failure here from affecting later tests.
  overrideProcessorFlagsForTests(0);
  makeFilter();
  overrideProcessorFlagsForTests(0xFFFFFFFF);
  const CMediaType Input = inputType(64, 64);
  EXPECT_EQ(Filter->CheckInputType(&Input), E_INVALIDARG);
  int Mmx = -1;
  Filter->getProperty(MMXPRESENT, &Mmx);
  EXPECT_EQ(Mmx, 0);
}

TEST_F(Negotiation, SevenOfferedTypesInOrder) {
  connect(inputType(720, 480));
  struct Row {
    const GUID *Subtype;
    WORD Bits;
    DWORD Compression;
    ULONG FormatSize;
  };
  // The format sizes add up from the VIDEOINFOHEADER's 88 bytes: RGB565 adds three 4-byte colour
  // masks for 100, and RGB8 adds 256 palette entries of 4 bytes for 1112.
  const Row Rows[] = {
      {&MEDIASUBTYPE_Y41P, 12, 0x50313459, 88}, {&MEDIASUBTYPE_YUY2, 16, 0x32595559, 88},
      {&MEDIASUBTYPE_UYVY, 16, 0x59565955, 88}, {&MEDIASUBTYPE_RGB24, 24, BI_RGB, 88},
      {&MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS, 100}, {&MEDIASUBTYPE_RGB555, 16, BI_RGB, 88},
      {&MEDIASUBTYPE_RGB8, 8, BI_RGB, 1112},
  };
  for (int P = 0; P < 7; ++P) {
    SCOPED_TRACE(P);
    CMediaType T;
    ASSERT_EQ(Filter->GetMediaType(P, &T), S_OK);
    EXPECT_EQ(T.majortype, MEDIATYPE_Video);
    EXPECT_EQ(T.subtype, *Rows[P].Subtype);
    EXPECT_EQ(T.formattype, FORMAT_VideoInfo);
    ASSERT_EQ(T.cbFormat, Rows[P].FormatSize);
    const auto *Info = reinterpret_cast<const VIDEOINFOHEADER *>(T.pbFormat);
    EXPECT_EQ(Info->bmiHeader.biWidth, 720);
    EXPECT_EQ(Info->bmiHeader.biHeight, 480);
    EXPECT_EQ(Info->bmiHeader.biBitCount, Rows[P].Bits);
    EXPECT_EQ(Info->bmiHeader.biCompression, Rows[P].Compression);
    // Rows are rounded up to whole 32-bit words. For Y41P: 720 * 12 = 8640 bits, which is 270
    // words or 1080 bytes, and 480 rows make 518400 bytes.
    const DWORD Image = DWORD(((720 * Rows[P].Bits + 31) / 32) * 4 * 480);
    EXPECT_EQ(Info->bmiHeader.biSizeImage, Image);
    EXPECT_EQ(T.lSampleSize, Image);
    EXPECT_EQ(Info->AvgTimePerFrame, 400000);
    // Bytes times 8 bits times 10000000 units a second, divided by the frame period. 518400 bytes
    // give 103680000 bits a second; the product before the division needs 64 bits.
    EXPECT_EQ(Info->dwBitRate, DWORD(int64_t(Image) * 80000000 / 400000));
    EXPECT_EQ(Info->rcSource.right, 0) << "the input's rectangles carry over";
  }
  CMediaType T;
  // Running off the end is a success code, while a negative position is an error. Callers that
  // walk the list, as connect does, stop at the first answer that is not S_OK.
  EXPECT_EQ(Filter->GetMediaType(7, &T), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(Filter->GetMediaType(-1, &T), E_INVALIDARG);
  ASSERT_EQ(Filter->GetMediaType(4, &T), S_OK);
  // The masks sit directly behind the VIDEOINFOHEADER and split 16 bits into 5 red, 6 green and 5
  // blue.
  const DWORD *Masks = reinterpret_cast<const DWORD *>(T.pbFormat + sizeof(VIDEOINFOHEADER));
  EXPECT_EQ(Masks[0], 0xF800u);
  EXPECT_EQ(Masks[1], 0x07E0u);
  EXPECT_EQ(Masks[2], 0x001Fu);
}

TEST_F(Negotiation, GreyScaleOffersOnlyRgb8) {
  // The setting is written before makeFilter because the filter from SetUp was created without it.
  ASSERT_TRUE(WritePrivateProfileString("Quartz", "GreyScale", "1", "win.ini"));
  makeFilter();
  const CMediaType Input = inputType(64, 48);
  // Checking the input is enough to give the filter a picture size, so the types can be listed
  // without connecting.
  ASSERT_EQ(Filter->CheckInputType(&Input), S_OK);
  CMediaType T;
  ASSERT_EQ(Filter->GetMediaType(0, &T), S_OK);
  EXPECT_EQ(T.subtype, MEDIASUBTYPE_RGB8);
  const uint8_t *Palette = T.pbFormat + sizeof(VIDEOINFOHEADER);
  // Palette entries are 4 bytes in the order blue, green, red, reserved. Entry 200 starts at byte
  // 800, and its blue and red must both equal its index.
  EXPECT_EQ(Palette[4 * 200 + 0], 200) << "a grey ramp";
  EXPECT_EQ(Palette[4 * 200 + 2], 200);
  EXPECT_EQ(Filter->GetMediaType(1, &T), VFW_S_NO_MORE_ITEMS);
}

// Calls checkOutputType with a picture format made by hand, so no filter state is involved. Code
// and Pitch are compared only for accepted rows. Refusals come in two kinds: E_FAIL for rectangles
// that would scale or crop the picture, and VFW_E_TYPE_NOT_ACCEPTED for the rest.
TEST_F(Negotiation, AcceptedOutputTypes) {
  struct Case {
    const char *Name;
    int PictureWidth;
    const GUID *Subtype;
    LONG Width, Height;
    RECT Source, Target;
    HRESULT Expected;
    int32_t Code;
    LONG Pitch;
  };
  const RECT None{0, 0, 0, 0};
  // The pitch follows the surface's width, not the picture's: RGB24 at 712 is 712 * 3 = 2136, and
  // a 720 picture in an 800 wide RGB555 surface has 800 * 2 = 1600. The target from (16, 8) to
  // (736, 488) is still 720 by 480, so it moves the picture without scaling it.
  const Case Cases[] = {
      {"YUY2 720 wide", 720, &MEDIASUBTYPE_YUY2, 720, 480, None, None, S_OK, 1, 1440},
      {"YUY2 top-down", 720, &MEDIASUBTYPE_YUY2, 720, -480, None, None, S_OK, 1, 1440},
      {"YUY2 712 wide", 712, &MEDIASUBTYPE_YUY2, 712, 480, None, None, VFW_E_TYPE_NOT_ACCEPTED, 0, 0},
      {"RGB24 712 wide", 712, &MEDIASUBTYPE_RGB24, 712, 480, None, None, S_OK, 3, 2136},
      {"RGB565 bottom-up", 720, &MEDIASUBTYPE_RGB565, 720, 480, None, None, S_OK, 5, 1440},
      {"RGB555 in a wider surface", 720, &MEDIASUBTYPE_RGB555, 800, 480, None, None, S_OK, 7, 1600},
      {"RGB24 top-down", 720, &MEDIASUBTYPE_RGB24, 720, -480, None, None, VFW_E_TYPE_NOT_ACCEPTED, 0, 0},
      {"RGB565 top-down", 720, &MEDIASUBTYPE_RGB565, 720, -480, None, None, VFW_E_TYPE_NOT_ACCEPTED, 0, 0},
      {"narrower than the picture", 720, &MEDIASUBTYPE_RGB24, 704, 480, None, None, VFW_E_TYPE_NOT_ACCEPTED, 0, 0},
      {"another height", 720, &MEDIASUBTYPE_RGB24, 720, 576, None, None, VFW_E_TYPE_NOT_ACCEPTED, 0, 0},
      {"UYVY", 720, &MEDIASUBTYPE_UYVY, 720, 480, None, None, VFW_E_TYPE_NOT_ACCEPTED, 0, 0},
      {"RGB8", 720, &MEDIASUBTYPE_RGB8, 720, 480, None, None, VFW_E_TYPE_NOT_ACCEPTED, 0, 0},
      {"target of the picture's size placed at (16, 8)", 720, &MEDIASUBTYPE_YUY2, 800, 480, {0, 0, 720, 480},
       {16, 8, 736, 488}, S_OK, 1, 1600},
      {"target smaller than the picture", 720, &MEDIASUBTYPE_YUY2, 800, 480, {0, 0, 720, 480}, {0, 0, 360, 240},
       E_FAIL, 0, 0},
      {"source is part of the picture", 720, &MEDIASUBTYPE_YUY2, 800, 480, {8, 0, 720, 480}, {0, 0, 720, 480}, E_FAIL,
       0, 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    PictureFormat Picture{C.PictureWidth, 480, 333667, false};
    CMediaType T;
    T.majortype = MEDIATYPE_Video;
    T.subtype = *C.Subtype;
    T.formattype = FORMAT_VideoInfo;
    auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(T.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    Info->rcSource = C.Source;
    Info->rcTarget = C.Target;
    Info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info->bmiHeader.biWidth = C.Width;
    Info->bmiHeader.biHeight = C.Height;
    // RGB24 has 24 bits and RGB8 has 8; the other subtypes in the table have 16. The pitch check
    // depends on this value.
    Info->bmiHeader.biBitCount = *C.Subtype == MEDIASUBTYPE_RGB24 ? 24 : *C.Subtype == MEDIASUBTYPE_RGB8 ? 8 : 16;
    EXPECT_EQ(checkOutputType(T, Picture), C.Expected);
    if (C.Expected != S_OK)
      continue;
    EXPECT_EQ(outputCodeFor(T, false), C.Code);
    EXPECT_EQ(outputPitchOf(T), C.Pitch);
  }
  // A type without a whole video info header is refused, not read past.
  CMediaType Short;
  Short.majortype = MEDIATYPE_Video;
  Short.subtype = MEDIASUBTYPE_YUY2;
  Short.formattype = FORMAT_VideoInfo;
  // Forty bytes are fewer than the 88 of a VIDEOINFOHEADER, so the size must be checked before any
  // field is read.
  Short.AllocFormatBuffer(40);
  EXPECT_EQ(checkOutputType(Short, PictureFormat{720, 480, 0, false}), VFW_E_TYPE_NOT_ACCEPTED);
}

// Covers codes for types that checkOutputType refuses as well, such as top-down RGB24, since
// choosing a code is separate from accepting a type. The grey flag changes the result: bottom-up
// RGB8 gives 9 without it and 11 with it.
TEST(OutputCodes, EverySubtypeAndOrientation) {
  struct Case {
    const GUID *Subtype;
    LONG Height;
    bool Grey;
    int32_t Code;
  };
  // Top-down RGB uses the core's top-down codes, so the picture comes out
  // the right way up; other subtypes get codes the core does not write.
  const Case Cases[] = {
      {&MEDIASUBTYPE_Y41P, 16, false, 0},   {&MEDIASUBTYPE_YUY2, -16, false, 1}, {&MEDIASUBTYPE_UYVY, 16, false, 2},
      {&MEDIASUBTYPE_RGB24, 16, false, 3},  {&MEDIASUBTYPE_RGB24, -16, false, 14},
      {&MEDIASUBTYPE_RGB565, 16, false, 5}, {&MEDIASUBTYPE_RGB565, -16, false, 16},
      {&MEDIASUBTYPE_RGB555, 16, false, 7}, {&MEDIASUBTYPE_RGB555, -16, false, 17},
      {&MEDIASUBTYPE_RGB8, 16, false, 9},   {&MEDIASUBTYPE_RGB8, -16, false, 10},
      {&MEDIASUBTYPE_RGB8, 16, true, 11},   {&MEDIASUBTYPE_RGB32, -16, true, 12},
  };
  for (const Case &C : Cases) {
    CMediaType T;
    T.majortype = MEDIATYPE_Video;
    T.subtype = *C.Subtype;
    T.formattype = FORMAT_VideoInfo;
    // Apart from the subtype, only width and height are filled in. The expected code therefore has
    // to follow from the subtype, the sign of the height and the grey flag, without help from the
    // bit count.
    auto *Info = reinterpret_cast<VIDEOINFOHEADER *>(T.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    Info->bmiHeader.biWidth = 16;
    Info->bmiHeader.biHeight = C.Height;
    EXPECT_EQ(outputCodeFor(T, C.Grey), C.Code) << C.Code;
  }
}

}  // namespace
}  // namespace mvdecfilt::test
