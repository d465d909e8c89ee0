// The pack walker and the stream headers, on bytes written by hand.
#include "platform/dshow/mpegsplit/pack_walker.h"
#include "platform/dshow/mpegsplit/stream_format.h"
#include "program_builder.h"

#include "platform/dshow/mpeg_guids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tavisk::dshow::mpegsplit::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Every unit of Stream, walked in pieces of Piece bytes as the puller feeds
// them; packets as "id:pts:payload size", packs as "pack:layer:mux rate",
// skips as "skip".
std::vector<std::string> walk(const Bytes &Stream, size_t Piece) {
  std::vector<std::string> Seen;
  Bytes Buffer;
  size_t Done = 0, Fed = 0;
  for (;;) {
    const size_t Take = std::min(Piece, Stream.size() - Fed);
    // Only the consumed bytes go. The tail of a unit cut by the last piece stays at the front, so
    // nextUnit meets it again from its first byte with more data behind it.
    Buffer.erase(Buffer.begin(), Buffer.begin() + std::ptrdiff_t(Done));
    Done = 0;
    Buffer.insert(Buffer.end(), Stream.begin() + std::ptrdiff_t(Fed), Stream.begin() + std::ptrdiff_t(Fed + Take));
    Fed += Take;
    // Once the last byte is in, nextUnit is told that no more will come, so it can settle a broken
    // tail instead of asking for more. The walk ends at the first NeedMore after that.
    const bool AtEnd = Fed == Stream.size();
    for (;;) {
      Unit U = nextUnit(Buffer.data() + Done, Buffer.size() - Done, AtEnd);
      if (U.Kind == UnitKind::NeedMore)
        break;
      // A unit of no bytes would leave Done in place, and the same unit would come back on the
      // next turn.
      EXPECT_GT(U.Consumed, 0u);
      Done += U.Consumed;
      // Neighbouring skips are merged into one entry, since the number of skip units a damaged
      // stretch gives may depend on how the bytes were cut into pieces. Without this one expected
      // list could not serve every piece size.
      if (U.Kind == UnitKind::Pack)
        Seen.push_back("pack:" + std::to_string(U.Pack.Mpeg2 ? 2 : 1) + ":" + std::to_string(U.Pack.MuxRate));
      else if (U.Kind == UnitKind::Packet)
        Seen.push_back(std::to_string(U.Packet.StreamId) + ":" +
                       (U.Packet.HasPts ? std::to_string(U.Packet.Pts) : std::string("-")) + ":" +
                       std::to_string(U.Packet.PayloadSize));
      else if (Seen.empty() || Seen.back() != "skip")
        Seen.push_back("skip");
    }
    if (AtEnd)
      return Seen;
  }
}

// The smallest program with both streams. 100 bytes leave room for the sequence, group, picture
// and slice headers of picture 0, so both pictures are padded to exactly 100. Only the MPEG-2 pack
// header has a place for stuffing.
ProgramSpec tiny(bool Mpeg2) {
  ProgramSpec Spec;
  Spec.Mpeg2 = Mpeg2;
  Spec.Pictures = 2;
  Spec.AudioFrames = 1;
  Spec.PictureBytes = 100;
  Spec.PackStuffing = Mpeg2 ? 3 : 0;
  return Spec;
}

TEST(PackWalker, BothLayersInAnyPieces) {
  // Video 0 and audio 0 share a stamp (video first); picture 1 follows.
  // The system header is a packet of id 0xBB with its 6 bytes.
  const uint64_t V0 = 90000, V1 = 90000 + kPictureTicks;
  for (bool Mpeg2 : {true, false}) {
    const Bytes Stream = buildProgram(tiny(Mpeg2));
    const std::string Pack = Mpeg2 ? "pack:2:2500" : "pack:1:2500";
    // The ids are decimal: 187 is 0xBB, 224 the video's 0xE0, 192 the audio's 0xC0. Sizes count
    // the payload alone, without the PES header, which differs between the two versions.
    const std::vector<std::string> Expected = {
        Pack, "187:-:6", "224:" + std::to_string(V0) + ":100",
        Pack, "192:" + std::to_string(V0) + ":576",
        Pack, "224:" + std::to_string(V1) + ":100",
        "skip"}; // the end code
    // Pieces of one byte cut every start code and header at each possible place; the whole stream
    // at once cuts none. The units must come out the same.
    for (size_t Piece : {size_t(1), size_t(7), size_t(64), Stream.size()})
      EXPECT_EQ(walk(Stream, Piece), Expected) << "MPEG-" << (Mpeg2 ? 2 : 1) << ", pieces of " << Piece;
  }
}

TEST(PackWalker, DamageCostsOnlyTheDamagedUnit) {
  const Bytes Good = buildProgram(tiny(true));
  struct Case {
    const char *What;
    Bytes Stream;
    std::vector<std::string> Expected;
  };
  const std::string Audio = "192:" + std::to_string(90000) + ":576";
  auto withoutEnd = [](Bytes B) {
    B.resize(B.size() - 4);
    return B;
  };
  // Offsets in the good stream: pack (14 + 3 stuffing), system header (12),
  // video packet, then the audio pack.
  const size_t VideoPacket = 17 + 12;
  Bytes BadHeaderLength = Good;
  // The header length byte follows the 6-byte packet start and two flag bytes. It held 5; 0xF0
  // claims 240 bytes, while the packet's length field allows only 108 in all.
  BadHeaderLength[VideoPacket + 8] = 0xF0; // header data longer than the packet
  Bytes BadPackMarker = Good;
  // Clears the first marker bit of the clock reference, turning 0x44 into 0x40. The pack is lost,
  // but the system header behind it must still be found.
  BadPackMarker[4] &= ~0x04;
  // The bytes hold a picture start code, which opens no pack or packet, and end in two zeros that
  // run into the first pack's own start code. That pack must be found in spite of the longer run
  // of zeros.
  Bytes Garbage = {0x47, 0x00, 0x00, 0x00, 0x01, 0x00, 0x12, 0x00, 0x00};
  Garbage.insert(Garbage.end(), Good.begin(), Good.end());
  Bytes Cut = withoutEnd(Good);
  // The last packet is 114 bytes long, so 84 remain. It must come out as a skip and not as a
  // packet with a short payload.
  Cut.resize(Cut.size() - 30);

  const std::vector<Case> Cases = {
      {"PES header longer than its packet", BadHeaderLength,
       {"pack:2:2500", "187:-:6", "skip", "pack:2:2500", Audio, "pack:2:2500", "224:93003:100", "skip"}},
      {"pack header with a broken marker", BadPackMarker,
       {"skip", "187:-:6", "224:90000:100", "pack:2:2500", Audio, "pack:2:2500", "224:93003:100", "skip"}},
      {"garbage and elementary start codes before the first pack", Garbage,
       {"skip", "pack:2:2500", "187:-:6", "224:90000:100", "pack:2:2500", Audio, "pack:2:2500", "224:93003:100",
        "skip"}},
      {"a stream cut inside its last packet", Cut,
       {"pack:2:2500", "187:-:6", "224:90000:100", "pack:2:2500", Audio, "pack:2:2500", "skip"}},
  };
  for (const Case &C : Cases)
    for (size_t Piece : {size_t(5), size_t(4096)})
      EXPECT_EQ(walk(C.Stream, Piece), C.Expected) << C.What << ", pieces of " << Piece;
}

TEST(PackWalker, StampsAndTheirDistanceAcrossTheWrap) {
  // A stamp has 33 bits, written in groups of 3, 15 and 15 with a marker bit after each.
  // 0x123456789 needs the 33rd bit and sets bits in all three groups.
  for (uint64_t Stamp : {uint64_t(0), uint64_t(90000), kStampModulo - 1, uint64_t(0x123456789)}) {
    Bytes B;
    putStamp(B, 0x2, Stamp);
    EXPECT_EQ(readPesStamp(B.data()), Stamp);
  }
  EXPECT_EQ(stampDistance(100, 40), 60);
  EXPECT_EQ(stampDistance(40, 100), -60);
  // The distance is the first stamp minus the second, taken the short way round: 20 ticks up to
  // the wrap and 10 past it give 30.
  EXPECT_EQ(stampDistance(10, kStampModulo - 20), 30);
  EXPECT_EQ(stampDistance(kStampModulo - 20, 10), -30);
}

TEST(StreamFormat, SequenceHeadersOfBothVersions) {
  for (bool Mpeg2 : {false, true}) {
    Bytes Es = {0x00, 0x00, 0x01, 0x00, 0x12}; // a picture before the first header
    const Bytes Header = sequenceHeader(Mpeg2);
    Es.insert(Es.end(), Header.begin(), Header.end());
    Es.insert(Es.end(), {0x00, 0x00, 0x01, 0xB8, 0x00});
    VideoFormat F;
    ASSERT_TRUE(findVideoFormat(Es.data(), Es.size(), F));
    EXPECT_EQ(F.Mpeg2, Mpeg2);
    // The bytes 0x16 0x01 0x20 hold two 12-bit numbers, 0x160 = 352 and 0x120 = 288.
    EXPECT_EQ(F.Width, 352);
    EXPECT_EQ(F.Height, 288);
    EXPECT_EQ(F.FrameRateCode, 4);
    EXPECT_EQ(F.FramePeriod, 333667);
    // The header carries 15000 in units of 400 bit/s.
    EXPECT_EQ(F.BitRate, 6000000u);
    // Neither the picture before the header nor the group start code after it may be kept.
    EXPECT_EQ(F.Headers, Header);
    if (Mpeg2) {
      EXPECT_EQ(F.Profile, 4); // Main
      EXPECT_EQ(F.Level, 8);   // Main
    }
    // Until the start code after the header has arrived the header is not
    // known to be whole.
    EXPECT_FALSE(findVideoFormat(Es.data(), Es.size() - 5, F));
    // The matrix flags make the header longer than the bytes.
    Bytes WithMatrix = Header;
    // The flag announces a 64-byte matrix, which makes the sequence header 76 bytes long; only 12
    // are there, or 22 with the extension.
    WithMatrix[11] |= 0x02;
    EXPECT_FALSE(findVideoFormat(WithMatrix.data(), WithMatrix.size(), F));
  }
}

TEST(StreamFormat, AudioFrameHeaders) {
  struct Case {
    uint8_t B[4];
    bool Valid;
    bool Mpeg2 = false;
    int Layer = 0;
    uint32_t BitRate = 0, SampleRate = 0;
    int Channels = 0;
  };
  // In the first row 0xFD gives MPEG-1, Layer II and no CRC. In 0xA4 the upper four bits are bit
  // rate index 10, 192 kbit/s, and the next two are rate index 1, 48 kHz. The 0xF5 row has the
  // same rate index, halved to 24 kHz for the lower rates.
  const Case Cases[] = {
      {{0xFF, 0xFD, 0xA4, 0x04}, true, false, 2, 192000, 48000, 2},
      {{0xFF, 0xFC, 0x14, 0xC0}, true, false, 2, 32000, 48000, 1}, // with CRC, single channel
      {{0xFF, 0xFF, 0x90, 0x00}, true, false, 1, 288000, 44100, 2},
      {{0xFF, 0xFB, 0x98, 0x40}, true, false, 3, 128000, 32000, 2},
      {{0xFF, 0xF5, 0x84, 0x00}, true, true, 2, 64000, 24000, 2},
      {{0xFF, 0xFD, 0xF4, 0x00}, false}, // bit rate index 15
      {{0xFF, 0xFD, 0x0C, 0x00}, false}, // free format (index 0) and reserved rate
      {{0xFF, 0xF9, 0xA4, 0x00}, false}, // layer bits 00
      {{0xFF, 0xE5, 0xA4, 0x00}, false}, // the unofficial 2.5 version
      {{0xFF, 0xFD, 0xA4, 0x02}, false}, // reserved emphasis
      {{0xFE, 0xFD, 0xA4, 0x00}, false},
  };
  for (const Case &C : Cases) {
    AudioFormat F;
    ASSERT_EQ(parseAudioHeader(C.B, F), C.Valid) << std::hex << int(C.B[1]) << " " << int(C.B[2]);
    if (!C.Valid)
      continue;
    EXPECT_EQ(F.Mpeg2, C.Mpeg2);
    EXPECT_EQ(F.Layer, C.Layer);
    EXPECT_EQ(F.BitRate, C.BitRate);
    EXPECT_EQ(F.SampleRate, C.SampleRate);
    EXPECT_EQ(F.Channels(), C.Channels);
  }
}

// A frame header is taken when another follows its frame, when its frame
// runs past the data, or when only stuffing follows it to the end (a lone
// frame padded out to its packet); a sync word followed by other bytes is
// frame data.
TEST(StreamFormat, AudioFrameSearch) {
  const uint8_t Header[4] = {0xFF, 0xFD, 0xC4, 0x07}; // Layer II, 256 kbit/s, 48 kHz: 768-byte frames
  constexpr size_t Frame = 768;
  auto stream = [&](size_t Size, uint8_t Fill) {
    std::vector<uint8_t> S(Size, Fill);
    std::copy(Header, Header + 4, S.begin());
    return S;
  };
  struct Case {
    const char *What;
    std::vector<uint8_t> Data;
    size_t Expected; // SIZE_MAX: none found
  };
  std::vector<uint8_t> TwoFrames = stream(2 * Frame, 0x55);
  std::copy(Header, Header + 4, TwoFrames.begin() + Frame);
  // Each byte is 37 more than the last, so 0xFF is followed by 0x24 and the noise holds no sync
  // word. The 0xFF body before it gives no header either, as bit rate index 15 is refused.
  std::vector<uint8_t> Noise = stream(2017, 0xFF);
  for (size_t I = Frame; I < Noise.size(); ++I)
    Noise[I] = uint8_t(I * 37 + 11);
  // A hundred good stuffing bytes come before the break, so a search that looked only at the start
  // of the tail would wrongly accept the frame.
  std::vector<uint8_t> LateStuffing = stream(2017, 0xFF);
  const uint8_t Other[4] = {0x00, 0x12, 0x34, 0x56}; // stuffing that is not stuffing
  std::copy(Other, Other + 4, LateStuffing.begin() + Frame + 100);
  std::vector<uint8_t> Led = stream(Frame + 40, 0x00);
  // The lone 0xFF is half a sync word; the search must go on from it to the real header at offset
  // 3.
  Led.insert(Led.begin(), {0x12, 0xFF, 0x34});
  const Case Cases[] = {
      {"two frames", TwoFrames, 0},
      {"one frame, 0xFF stuffing to the packet's end", stream(2017, 0xFF), 0},
      {"one frame, zeros to the end, after other bytes", Led, 3},
      {"a frame that runs past the data", stream(500, 0x55), 0},
      {"a frame followed by other bytes", Noise, SIZE_MAX},
      {"stuffing broken by another byte", LateStuffing, SIZE_MAX},
      {"nothing after the frame", stream(Frame, 0xFF), 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    const size_t At = findAudioFrame(C.Data.data(), C.Data.size());
    // A failed search returns the data's size, which differs per case, so SIZE_MAX stands for it
    // in the table.
    EXPECT_EQ(At, C.Expected == SIZE_MAX ? C.Data.size() : C.Expected);
  }
}

TEST(StreamFormat, MediaTypesCarryTheHeaders) {
  VideoFormat V;
  const Bytes Header = sequenceHeader(true);
  Bytes Es = Header;
  Es.insert(Es.end(), {0x00, 0x00, 0x01, 0xB8});
  ASSERT_TRUE(findVideoFormat(Es.data(), Es.size(), V));
  CMediaType T = videoMediaType(V);
  EXPECT_EQ(*T.Subtype(), MEDIASUBTYPE_MPEG2_VIDEO);
  ASSERT_EQ(*T.FormatType(), FORMAT_MPEG2Video);
  auto *Info = reinterpret_cast<const MPEG2VIDEOINFO *>(T.Format());
  // The length ends with the last header byte; sizeof the structure would count its placeholder
  // array instead.
  ASSERT_EQ(T.FormatLength(), offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + Header.size());
  EXPECT_EQ(Info->cbSequenceHeader, Header.size());
  EXPECT_EQ(0, std::memcmp(Info->dwSequenceHeader, Header.data(), Header.size()));
  EXPECT_EQ(Info->hdr.AvgTimePerFrame, 333667);
  // The header's aspect code 2 selects 4:3 in kMpeg2Aspects.
  EXPECT_EQ(Info->hdr.dwPictAspectRatioX, 4u);
  EXPECT_EQ(Info->hdr.dwPictAspectRatioY, 3u);
  EXPECT_EQ(Info->hdr.bmiHeader.biWidth, 352);
  EXPECT_EQ(Info->hdr.bmiHeader.biHeight, 288);

  // Only the version and the header bytes change; the size and period stay from the MPEG-2 header,
  // which describes the same picture.
  V.Mpeg2 = false;
  V.Headers = sequenceHeader(false);
  CMediaType T1 = videoMediaType(V);
  EXPECT_EQ(*T1.Subtype(), MEDIASUBTYPE_MPEG1Payload);
  ASSERT_EQ(*T1.FormatType(), FORMAT_MPEGVideo);
  auto *Info1 = reinterpret_cast<const MPEG1VIDEOINFO *>(T1.Format());
  EXPECT_EQ(Info1->cbSequenceHeader, V.Headers.size());
  EXPECT_EQ(0, std::memcmp(Info1->bSequenceHeader, V.Headers.data(), V.Headers.size()));

  const uint8_t Frame[4] = {0xFF, 0xFD, 0xA4, 0x04};
  AudioFormat A;
  ASSERT_TRUE(parseAudioHeader(Frame, A));
  CMediaType TA = audioMediaType(A);
  EXPECT_EQ(*TA.Subtype(), MEDIASUBTYPE_MPEG1AudioPayload);
  // 18 bytes of WAVEFORMATEX and the 22 that cbSize counts after it.
  ASSERT_EQ(TA.FormatLength(), 40u);
  auto *W = reinterpret_cast<const MPEG1WAVEFORMAT *>(TA.Format());
  EXPECT_EQ(W->wfx.wFormatTag, 0x50);
  EXPECT_EQ(W->wfx.nChannels, 2);
  EXPECT_EQ(W->wfx.nSamplesPerSec, 48000u);
  // 192000 bit/s divided by 8.
  EXPECT_EQ(W->wfx.nAvgBytesPerSec, 24000u);
  EXPECT_EQ(W->wfx.cbSize, 22);
  EXPECT_EQ(W->fwHeadLayer, ACM_MPEG_LAYER2);
  EXPECT_EQ(W->dwHeadBitrate, 192000u);
  EXPECT_EQ(W->fwHeadMode, ACM_MPEG_STEREO);
  EXPECT_EQ(W->fwHeadFlags, ACM_MPEG_ORIGINALHOME | ACM_MPEG_ID_MPEG1);
  // The version flag alone must switch the subtype, with the other fields left as parsed.
  A.Mpeg2 = true;
  EXPECT_EQ(*audioMediaType(A).Subtype(), MEDIASUBTYPE_MPEG2_AUDIO);
}

} // namespace
} // namespace tavisk::dshow::mpegsplit::test
