// The multiplexer core driven through its exports with canned streams. Every
// expected pack below was worked out by hand from the pack, PES and padding
// rules; the arithmetic is in the comments.
#include <gtest/gtest.h>

#include <vector>

#include "codec/psmux/psmux_core.h"
#include "codec/psmux/tests/canned_streams.h"

using namespace psmux_test;

namespace {

class Core {
public:
  Core() { EXPECT_EQ(iMp2PsEncInit(&Handle), 0u); }
  ~Core() { iMp2PsEncExit(&Handle); }
  PsMultiplexer *Handle = nullptr;
};

MuxParam muxParam(DWORD Mpeg1, DWORD PackSize, DWORD Step, DWORD Padding) {
  return {Mpeg1, PackSize, Step, Padding, 0, 0, 0};
}

EsDescriptor videoDesc(FeedChannel &Ch, DWORD Parser, DWORD Delay, DWORD Period, DWORD BitRate, DWORD StdMode,
                       DWORD StdSize) {
  EsDescriptor D{};
  D.dwKind = ES_KIND_VIDEO;
  D.dwDecodingDelay = Delay;
  D.dwStreamId = 0xE0;
  D.dwStdMode = StdMode;
  D.dwStdScale = 1;
  D.dwStdSize = StdSize;
  D.dwParserKind = Parser;
  D.dwRateOrPeriod = Period;
  D.dwVideoBitRate = BitRate;
  D.pChannel = &Ch.Channel;
  return D;
}

EsDescriptor audioDesc(FeedChannel &Ch, DWORD Delay, DWORD BitRate, DWORD StdSize, DWORD Zeros, DWORD Vcd) {
  EsDescriptor D{};
  D.dwKind = ES_KIND_AUDIO;
  D.dwDecodingDelay = Delay;
  D.dwTrailingZeros = Zeros;
  D.dwVcdPacket = Vcd;
  D.dwStreamId = 0xC0;
  D.dwStdMode = 1;
  D.dwStdScale = 0;
  D.dwStdSize = StdSize;
  D.dwRateOrPeriod = BitRate;
  D.pChannel = &Ch.Channel;
  return D;
}

struct Pack {
  Bytes Data;
  MuxPackReport Report;
};

// Runs pack calls until the core stops with a status other than 0, giving
// the channels back after each call as a stream object would.
std::vector<Pack> runPacks(PsMultiplexer *C, std::vector<FeedChannel *> Channels, DWORD &FinalStatus,
                           uint32_t PackSize) {
  std::vector<Pack> Packs;
  Bytes Out(PackSize);
  for (int Guard = 0; Guard < 1000; ++Guard) {
    DWORD Length = 0;
    MuxPackReport Report{};
    EXPECT_EQ(iMp2PsEncPackEncode(C, Out.data(), &Length, &Report), 0u);
    for (FeedChannel *Ch : Channels)
      Ch->giveBack();
    if (Length)
      Packs.push_back({Bytes(Out.begin(), Out.begin() + Length), Report});
    FinalStatus = iMp2PsEncGetStatus(C);
    if (FinalStatus != PSMUX_STATUS_MORE)
      break;
  }
  return Packs;
}

// ------------------------------------------------------------------ MPEG-2

// One MPEG-2 video stream without STD fields, 25 pictures/s (1080000 ticks),
// decoding delay 0.1 s: headers (20 bytes), an I picture of 1995 bytes and a
// last B picture of LastSize bytes.
//  - min rate: (1000000 + 1600) / 8 / 2025 = 61.83 packets/s -> 62 x 16384 =
//    1015808 bit/s, rounded up to 1016000 (mux_rate 2540 = 00 27 B3 in the header);
//    pack step ceil(16384 x 27e6 / 1016000) = 435402 ticks.
//  - start 2700000: headers and I have DTS 2700000, B 3780000; the I picture
//    is shown one period after the last picture: PTS 4860000.
//  - headers and I (2015 bytes) are less than the nominal payload of 2025
//    bytes, and the B picture is sendable only from SCR + 0.1 s >= 3780000:
//    padding (or, without padding packs, nothing) at SCR 0, 435402, 870804.
//  - pack at SCR 1306206 (4354 x 300 + 6): 20 + 1995 = 2015 bytes fill the
//    room 2034 - 19 exactly; PTS 16200 and DTS 9000 (90 kHz), header data 10.
//  - pack at SCR 1741608 (5805 x 300 + 108): the B picture, PTS only (12600).
struct Mpeg2Case {
  DWORD Padding;
  uint32_t LastSize;
};

class Mpeg2WorkedExample : public ::testing::TestWithParam<Mpeg2Case> {};

TEST_P(Mpeg2WorkedExample, PacksMatchHandDerivation) {
  const Mpeg2Case P = GetParam();
  Core C;
  FeedChannel Video;
  const MuxParam Param = muxParam(0, 2048, 0, P.Padding);
  ASSERT_EQ(iMp2PsEncSetParam(C.Handle, &Param), 0u);
  EsDescriptor D = videoDesc(Video, ES_PARSER_MPEG2_VIDEO, 2700000, 1080000, 1000000, 0, 232);
  ASSERT_EQ(iMp2PsEncCreateEStream(C.Handle, &D), 0u);
  Video.Report = D.pReport;
  EXPECT_EQ(iMp2PsEncGetMinMuxRate(C.Handle), 1015808u);
  ASSERT_EQ(iMp2PsEncSetMuxRate(C.Handle, 1015808), 0u);
  EXPECT_EQ(iMp2PsEncGetMuxRate(C.Handle), 1016000u);

  Bytes Es = videoHeaders();
  append(Es, picture(1, 1995, 0x30));
  append(Es, picture(3, P.LastSize, 0x40));
  Video.append(Es, true);

  DWORD Status = 0;
  const std::vector<Pack> Packs = runPacks(C.Handle, {&Video}, Status, 2048);
  EXPECT_EQ(Status, PSMUX_STATUS_ENDED);

  std::vector<Bytes> Want;
  if (P.Padding) {
    for (const char *Scr : {"00 04 01", "2D 5C CD", "5A B5 99"})
      Want.push_back(Pattern()
                         .hex("00 00 01 BA 44 00 04")
                         .hex(Scr)
                         .hex("00 27 B3 F8 00 00 01 BE 07 EC")
                         .run(0xFF, 2028)
                         .bytes());
  }
  Want.push_back(Pattern()
                     .hex("00 00 01 BA 44 00 04 88 14 0D 00 27 B3 F8")
                     .hex("00 00 01 E0 07 EC 80 C0 0A 31 00 01 7E 91 11 00 01 46 51")
                     .copy(Es, 0, 2015)
                     .bytes());
  Pattern Last;
  Last.hex("00 00 01 BA 44 00 04 B5 6C D9 00 27 B3 F8");
  if (P.LastSize == 2000) {
    // 2015 - 2000 = 15 bytes left: a 2019-byte PES packet (5 unused
    // time-stamp bytes as stuffing) and a 15-byte padding packet.
    Last.hex("00 00 01 E0 07 DD 80 80 0A 21 00 01 62 71").run(0xFF, 5).copy(Es, 2015, 2000);
    Last.hex("00 00 01 BE 00 09").run(0xFF, 9);
  } else {
    // 5 bytes left: they become header stuffing, no padding packet.
    Last.hex("00 00 01 E0 07 EC 80 80 0F 21 00 01 62 71").run(0xFF, 10).copy(Es, 2015, 2010);
  }
  Want.push_back(Last.bytes());

  ASSERT_EQ(Packs.size(), Want.size());
  for (size_t I = 0; I < Want.size(); ++I)
    EXPECT_EQ(Packs[I].Data, Want[I]) << "pack " << I;
}

INSTANTIATE_TEST_SUITE_P(ProgramStreamAndDvd, Mpeg2WorkedExample,
                         ::testing::Values(Mpeg2Case{1, 2000}, Mpeg2Case{1, 2010}, Mpeg2Case{0, 2000},
                                           Mpeg2Case{0, 2010}));

// ------------------------------------------------------------------ MPEG-1

// One Layer II stream, 48 kHz, 64 kbit/s (192-byte frames of 648000 ticks),
// decoding delay 1 s, twelve frames.
//  - min rate: 64000 / 8 / 2023 = 3.95 -> 4 x 16384 = 65536, rounded to 65600
//    (mux_rate 164 = 80 01 49); MPEG-1 step ceil(6743414.6) = 6743415 rounded
//    up to whole 90 kHz units: 22479 x 300 = 6743700.
//  - frame k is sendable once k x 648000 <= SCR: at SCR 0 only frame 0 (less
//    than a payload), so the first pack is padding (2036 = 07 EE + 6).
//  - pack 2 (SCR 22479): frames 0-10 sendable; 2023 bytes = 10 frames + 103;
//    STD field 40 20 (first packet), PTS 90000 = 21 00 05 BF 21; H = 7.
//  - pack 3 (SCR 44958): the last 89 + 192 = 281 bytes, PTS of frame 11 =
//    27000000 + 11 x 648000 -> 113760 = 21 00 07 78 C1; r = 1742, u = 1744 ->
//    0, H = 5; padding 2036 - 292 = 1744 (06 CA, MPEG-1 form 0F FF...).
TEST(Mpeg1SystemStream, AudioPacksMatchHandDerivation) {
  Core C;
  FeedChannel Audio;
  const MuxParam Param = muxParam(1, 2048, 0, 1);
  ASSERT_EQ(iMp2PsEncSetParam(C.Handle, &Param), 0u);
  EsDescriptor D = audioDesc(Audio, 27000000, 64000, 32, 0, 0);
  ASSERT_EQ(iMp2PsEncCreateEStream(C.Handle, &D), 0u);
  Audio.Report = D.pReport;
  ASSERT_EQ(iMp2PsEncSetMuxRate(C.Handle, iMp2PsEncGetMinMuxRate(C.Handle)), 0u);
  EXPECT_EQ(iMp2PsEncGetMuxRate(C.Handle), 65600u);

  Bytes Es;
  for (int K = 0; K < 12; ++K)
    append(Es, audioFrame(0xFD, 0x44, 192, uint8_t(K * 16)));
  Audio.append(Es, true);

  DWORD Status = 0;
  const std::vector<Pack> Packs = runPacks(C.Handle, {&Audio}, Status, 2048);
  EXPECT_EQ(Status, PSMUX_STATUS_ENDED);
  const Bytes Pad = Pattern()
                        .hex("00 00 01 BA 21 00 01 00 01 80 01 49 00 00 01 BE 07 EE 0F")
                        .run(0xFF, 2029)
                        .bytes();
  const Bytes First = Pattern()
                          .hex("00 00 01 BA 21 00 01 AF 9F 80 01 49")
                          .hex("00 00 01 C0 07 EE 40 20 21 00 05 BF 21")
                          .copy(Es, 0, 2023)
                          .bytes();
  const Bytes Second = Pattern()
                           .hex("00 00 01 BA 21 00 03 5F 3D 80 01 49")
                           .hex("00 00 01 C0 01 1E 21 00 07 78 C1")
                           .copy(Es, 2023, 281)
                           .hex("00 00 01 BE 06 CA 0F")
                           .run(0xFF, 1737)
                           .bytes();
  ASSERT_EQ(Packs.size(), 3u);
  EXPECT_EQ(Packs[0].Data, Pad);
  EXPECT_EQ(Packs[1].Data, First);
  EXPECT_EQ(Packs[2].Data, Second);
  EXPECT_EQ(Packs[1].Report.dwStreamId, 0xC0u);
}

// One MPEG-1 video stream, STD field in the first packet (60 2E), frame
// period 405000 ticks, delay 0.1 s: headers (20), an I picture of 4023 bytes
// flagged as having written a thumbnail, a last P picture of 100 bytes.
//  - rate 1016000 as above (payload 2048 - 12 - 6 - 1 = 2029 -> 62 packets/s);
//    MPEG-1 step 1452 x 300 = 435600; mux_rate 2540 = 80 13 D9.
//  - DTS: I 9000, P 10350; PTS: I 10350, P 11700 (last: DTS + one period).
//  - pack 1: room 2048 - 12 - 6 - 12 = 2018 = 20 + 1998 of I; PTS and DTS and
//    the STD field use all 12 reserved bytes.
//  - pack 2 (SCR 1452): 2018 more bytes of I leave 7 and no room; no time
//    stamps (0F) need 2 of the 12 reserved bytes and the spare 10 carry the
//    rest of I rounded down to even: 6 bytes; H = 2 + 4 -> 5 x FF, 0F.
//  - pack 3 (SCR 2904): 1 byte of I and the P picture (stamps of P): 101
//    bytes, r = 1917, u = 12 - 10 + 1917 = 1919 -> 1, H = 11; padding 1918.
TEST(Mpeg1SystemStream, VideoSpareBytesCarryEvenRest) {
  Core C;
  FeedChannel Video;
  const MuxParam Param = muxParam(1, 2048, 0, 1);
  ASSERT_EQ(iMp2PsEncSetParam(C.Handle, &Param), 0u);
  EsDescriptor D = videoDesc(Video, ES_PARSER_MPEG1_VIDEO, 2700000, 405000, 1000000, 1, 46);
  ASSERT_EQ(iMp2PsEncCreateEStream(C.Handle, &D), 0u);
  Video.Report = D.pReport;
  EXPECT_EQ(iMp2PsEncGetMinMuxRate(C.Handle), 1015808u);
  ASSERT_EQ(iMp2PsEncSetMuxRate(C.Handle, 1015808), 0u);

  Bytes Es = videoHeaders();
  append(Es, picture(1, 4023, 0x30));
  append(Es, picture(2, 100, 0x50));
  Video.append(Es, true);
  Video.appendFlag(1);
  Video.appendFlag(0);

  DWORD Status = 0;
  const std::vector<Pack> Packs = runPacks(C.Handle, {&Video}, Status, 2048);
  EXPECT_EQ(Status, PSMUX_STATUS_ENDED);
  ASSERT_EQ(Packs.size(), 3u);
  EXPECT_EQ(Packs[0].Data, Pattern()
                               .hex("00 00 01 BA 21 00 01 00 01 80 13 D9")
                               .hex("00 00 01 E0 07 EE 60 2E 31 00 01 50 DD 11 00 01 46 51")
                               .copy(Es, 0, 2018)
                               .bytes());
  EXPECT_EQ(Packs[1].Data, Pattern()
                               .hex("00 00 01 BA 21 00 01 0B 59 80 13 D9")
                               .hex("00 00 01 E0 07 EE FF FF FF FF FF 0F")
                               .copy(Es, 2018, 2024)
                               .bytes());
  EXPECT_EQ(Packs[2].Data, Pattern()
                               .hex("00 00 01 BA 21 00 01 16 B1 80 13 D9")
                               .hex("00 00 01 E0 00 70 FF 31 00 01 5B 69 11 00 01 50 DD")
                               .copy(Es, 4042, 101)
                               .hex("00 00 01 BE 07 78 0F")
                               .run(0xFF, 1911)
                               .bytes());
  EXPECT_EQ(Packs[0].Report.dwFlaggedUnits, 1u);
  EXPECT_EQ(Packs[2].Report.dwFlaggedUnits, 0u);
}

// ------------------------------------------------------------------ VideoCD

// A VideoCD audio stream: 2324-byte sectors at a fixed 360000 ticks, 20 zero
// bytes closing each of its sectors, the end code after its last packet.
// Layer II 44.1 kHz 224 kbit/s frames of 731 bytes; four frames; STD 64 x 128.
//  - rate 1411200 (mux_rate 3528 = 80 1B 91); frame k is sendable once
//    k x 705306 + floor(6k / 49) <= SCR, so sectors 0-5 are padding (2312
//    bytes: 09 02, 0F, FF...) and sector 6 (SCR 7200) takes frames 0-2 and
//    86 bytes of frame 3: room 2324 - 12 - 20 - 6 - 7 = 2279, STD field 40 40,
//    PTS 16200000 -> 54000 = 21 00 03 A5 E1.
//  - sector 7 (SCR 8400): the last 645 bytes, no stamps; r = 1634 > 3, u =
//    7 - 1 + 1634 - 4 = 1636 -> 0, H = 1 (0F); padding 2292 - 652 - 4 = 1636
//    (06 5E); end code; 20 zeros.
TEST(VideoCd, AudioSectorsEndWithEndCodeAndZeros) {
  Core C;
  FeedChannel Audio;
  const MuxParam Param = muxParam(1, 2324, 360000, 1);
  ASSERT_EQ(iMp2PsEncSetParam(C.Handle, &Param), 0u);
  EsDescriptor D = audioDesc(Audio, 16200000, 224000, 64, 20, 1);
  ASSERT_EQ(iMp2PsEncCreateEStream(C.Handle, &D), 0u);
  Audio.Report = D.pReport;
  ASSERT_EQ(iMp2PsEncSetMuxRate(C.Handle, 1411200), 0u);

  Bytes Es;
  for (int K = 0; K < 4; ++K)
    append(Es, audioFrame(0xFD, 0xB0, 731, uint8_t(K * 32)));
  Audio.append(Es, true);

  DWORD Status = 0;
  const std::vector<Pack> Packs = runPacks(C.Handle, {&Audio}, Status, 2324);
  EXPECT_EQ(Status, PSMUX_STATUS_ENDED);
  ASSERT_EQ(Packs.size(), 8u);
  const char *PadScr[6] = {"21 00 01 00 01", "21 00 01 09 61", "21 00 01 12 C1",
                           "21 00 01 1C 21", "21 00 01 25 81", "21 00 01 2E E1"};
  for (int K = 0; K < 6; ++K)
    EXPECT_EQ(Packs[size_t(K)].Data, Pattern()
                                         .hex("00 00 01 BA")
                                         .hex(PadScr[K])
                                         .hex("80 1B 91 00 00 01 BE 09 02 0F")
                                         .run(0xFF, 2305)
                                         .bytes())
        << "sector " << K;
  EXPECT_EQ(Packs[6].Data, Pattern()
                               .hex("00 00 01 BA 21 00 01 38 41 80 1B 91")
                               .hex("00 00 01 C0 08 EE 40 40 21 00 03 A5 E1")
                               .copy(Es, 0, 2279)
                               .run(0x00, 20)
                               .bytes());
  EXPECT_EQ(Packs[7].Data, Pattern()
                               .hex("00 00 01 BA 21 00 01 41 A1 80 1B 91")
                               .hex("00 00 01 C0 02 86 0F")
                               .copy(Es, 2279, 645)
                               .hex("00 00 01 BE 06 5E 0F")
                               .run(0xFF, 1629)
                               .hex("00 00 01 B9")
                               .run(0x00, 20)
                               .bytes());
}

// A VideoCD video stream (no STD fields, 405000-tick pictures, delay 0.1 s)
// whose last packet leaves 2 bytes: too few for time stamps, so the header is
// stuffing ending in 0F and the packet leaves 4 bytes for the end code.
//  - sector 0 (SCR 0): room 2324 - 12 - 6 - 12 = 2294: headers (20) and 2274
//    bytes of I; PTS 10350 and DTS 9000 take 10 bytes, the 2 spare bytes
//    carry 2 more of I (H = 10, no stuffing): 2296 bytes, length 09 02.
//  - sector 1 (SCR 1200): the rest of I (998) is less than a payload and P is
//    not yet sendable: padding (2312 = 09 02 + 6, 0F, FF...).
//  - sector 2 (SCR 2400): 998 + 1294 = 2292 bytes, r = 2: H = 2 + 12 - 4 = 10
//    (9 x FF, 0F), length 08 FE, then 00 00 01 B9 and nothing left over.
TEST(VideoCd, LastVideoPacketWithoutRoomForStamps) {
  Core C;
  FeedChannel Video;
  const MuxParam Param = muxParam(1, 2324, 360000, 1);
  ASSERT_EQ(iMp2PsEncSetParam(C.Handle, &Param), 0u);
  EsDescriptor D = videoDesc(Video, ES_PARSER_MPEG1_VIDEO, 2700000, 405000, 1000000, 0, 46);
  D.dwVcdPacket = 1;
  ASSERT_EQ(iMp2PsEncCreateEStream(C.Handle, &D), 0u);
  Video.Report = D.pReport;
  ASSERT_EQ(iMp2PsEncSetMuxRate(C.Handle, 1411200), 0u);

  Bytes Es = videoHeaders();
  append(Es, picture(1, 3274, 0x30));
  append(Es, picture(2, 1294, 0x50));
  Video.append(Es, true);

  DWORD Status = 0;
  const std::vector<Pack> Packs = runPacks(C.Handle, {&Video}, Status, 2324);
  EXPECT_EQ(Status, PSMUX_STATUS_ENDED);
  ASSERT_EQ(Packs.size(), 3u);
  EXPECT_EQ(Packs[0].Data, Pattern()
                               .hex("00 00 01 BA 21 00 01 00 01 80 1B 91")
                               .hex("00 00 01 E0 09 02 31 00 01 50 DD 11 00 01 46 51")
                               .copy(Es, 0, 2296)
                               .bytes());
  EXPECT_EQ(Packs[1].Data, Pattern()
                               .hex("00 00 01 BA 21 00 01 09 61 80 1B 91 00 00 01 BE 09 02 0F")
                               .run(0xFF, 2305)
                               .bytes());
  EXPECT_EQ(Packs[2].Data, Pattern()
                               .hex("00 00 01 BA 21 00 01 12 C1 80 1B 91 00 00 01 E0 08 FE")
                               .run(0xFF, 9)
                               .hex("0F")
                               .copy(Es, 2296, 2292)
                               .hex("00 00 01 B9")
                               .bytes());
}

// Which stream fills each pack. Sound (created first: 48 kHz 192 kbit/s,
// 576-byte frames, STD 4096 bytes) and MPEG-2 video (headers + I = 5005 bytes,
// then P pictures of 3000 bytes, 25/s), both with a 1 s decoding delay, so
// frame k is sendable from SCR k x 648000 and picture j from j x 1080000.
//  - rate: 123.55 + 11.88 = 135.43 -> 136 x 16384 -> 2228400; step 198514;
//    send interval: video 1 pack, sound 11 packs (2183654 ticks).
//  - 1, 2: video (its turn, a payload waiting; sound holds one frame);
//    3-6 padding: video's rest (965) and sound (576, then 1152) are less
//    than a payload; 7: P1 sendable: video; 8-10 padding;
//  - 11 (SCR 1985140): four frames (2304 bytes): sound, its first packet,
//    STD field and PTS (header data 8), 2012 + 5 spare = 2017 bytes;
//  - 12, 13: video (P2 sendable at 2160000; sound's turn comes at 4168794);
//    in 13 the 10 unused time-stamp bytes stay stuffing: spare header bytes
//    never carry the stream's last unit;
//  - 14: video's last 920 bytes (fewer than a payload after its last unit
//    became sendable), header data 10, then padding.
TEST(Scheduling, StreamChoiceOverFourteenPacks) {
  Core C;
  FeedChannel Audio, Video;
  const MuxParam Param = muxParam(0, 2048, 0, 1);
  ASSERT_EQ(iMp2PsEncSetParam(C.Handle, &Param), 0u);
  EsDescriptor Ad = audioDesc(Audio, 27000000, 192000, 32, 0, 0);
  EsDescriptor Vd = videoDesc(Video, ES_PARSER_MPEG2_VIDEO, 27000000, 1080000, 2000000, 0, 232);
  ASSERT_EQ(iMp2PsEncCreateEStream(C.Handle, &Ad), 0u);
  ASSERT_EQ(iMp2PsEncCreateEStream(C.Handle, &Vd), 0u);
  Audio.Report = Ad.pReport;
  Video.Report = Vd.pReport;
  EXPECT_EQ(iMp2PsEncGetMinMuxRate(C.Handle), 2228224u);
  ASSERT_EQ(iMp2PsEncSetMuxRate(C.Handle, 2228224), 0u);
  EXPECT_EQ(iMp2PsEncGetMuxRate(C.Handle), 2228400u);

  Bytes A;
  for (int K = 0; K < 12; ++K)
    append(A, audioFrame(0xFD, 0xA4, 576, uint8_t(K * 8)));
  Audio.append(A, true);
  Bytes V = videoHeaders();
  append(V, picture(1, 4985, 0x30));
  append(V, picture(2, 3000, 0x40));
  append(V, picture(2, 3000, 0x50));
  Video.append(V, true);

  const struct {
    uint8_t Id;
    uint32_t PesLength;
  } Want[14] = {{0xE0, 2028}, {0xE0, 2028}, {0xBE, 2028}, {0xBE, 2028}, {0xBE, 2028}, {0xBE, 2028}, {0xE0, 2028},
                {0xBE, 2028}, {0xBE, 2028}, {0xBE, 2028}, {0xC0, 2028}, {0xE0, 2028}, {0xE0, 2028}, {0xE0, 933}};
  Bytes Out(2048);
  for (int N = 0; N < 14; ++N) {
    DWORD Length = 0;
    MuxPackReport Report{};
    ASSERT_EQ(iMp2PsEncPackEncode(C.Handle, Out.data(), &Length, &Report), 0u) << N;
    Audio.giveBack();
    Video.giveBack();
    ASSERT_EQ(Length, 2048u) << N;
    EXPECT_EQ(Out[17], Want[N].Id) << "pack " << N + 1;
    EXPECT_EQ(uint32_t(Out[18]) << 8 | Out[19], Want[N].PesLength) << "pack " << N + 1;
    EXPECT_EQ(Report.dwStreamId, Want[N].Id == 0xBE ? 0u : Want[N].Id) << "pack " << N + 1;
  }
  EXPECT_EQ(Out[14 + 9 + 10 + 920 + 3], 0xBE);  // the last video pack ends in padding
}

// ------------------------------------------------------------------ rates

struct RateCase {
  const char *Name;
  DWORD Mpeg1, PackSize, FixedStep;
  DWORD Requested;
  DWORD Result;    // 0 or the error word
  DWORD RateUsed;  // when accepted
};

class MuxRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(MuxRates, RoundedAndChecked) {
  const RateCase R = GetParam();
  Core C;
  const MuxParam Param = muxParam(R.Mpeg1, R.PackSize, R.FixedStep, 1);
  ASSERT_EQ(iMp2PsEncSetParam(C.Handle, &Param), 0u);
  EXPECT_EQ(iMp2PsEncSetMuxRate(C.Handle, R.Requested), R.Result);
  if (R.Result == 0) {
    EXPECT_EQ(iMp2PsEncGetMuxRate(C.Handle), R.RateUsed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MuxRates,
    ::testing::Values(RateCase{"RoundsUp", 0, 2048, 0, 1000001, 0, 1000400},
                      RateCase{"MultipleStays", 0, 2048, 0, 1000400, 0, 1000400},
                      RateCase{"Zero", 0, 2048, 0, 0, PSMUX_CORE_BAD_PARAMETER, 0},
                      // 2324 x 8 / r x 27e6 <= 360000 exactly from 1394400 bit/s.
                      RateCase{"VcdSlowest", 1, 2324, 360000, 1394400, 0, 1394400},
                      RateCase{"VcdTooSlow", 1, 2324, 360000, 1394000, PSMUX_CORE_BAD_PARAMETER, 0},
                      RateCase{"VcdStandard", 1, 2324, 360000, 1411200, 0, 1411200}),
    [](const ::testing::TestParamInfo<RateCase> &I) { return std::string(I.param.Name); });

// The minimum rate adds real packets per second and takes the ceiling of the
// sum: MPEG-2 video 3670000 (+1600) over 2025-byte payloads is 226.64, audio
// 224000 over 2020 is 13.86, together 240.50 -> 241 packs of 16384 bits. Whole
// packets per stream (226 + 13) would give a rate the streams cannot fit.
TEST(MuxRatesMinimum, RealDivisionCeilingOfSum) {
  Core C;
  FeedChannel V, A;
  const MuxParam Param = muxParam(0, 2048, 0, 1);
  ASSERT_EQ(iMp2PsEncSetParam(C.Handle, &Param), 0u);
  EsDescriptor Ad = audioDesc(A, 16200000, 224000, 32, 0, 0);
  EsDescriptor Vd = videoDesc(V, ES_PARSER_MPEG2_VIDEO, 24300000, 1126125, 3670000, 1, 232);
  ASSERT_EQ(iMp2PsEncCreateEStream(C.Handle, &Ad), 0u);
  ASSERT_EQ(iMp2PsEncCreateEStream(C.Handle, &Vd), 0u);
  EXPECT_EQ(iMp2PsEncGetMinMuxRate(C.Handle), 241u * 16384u);
  EXPECT_EQ(iMp2PsEncSetMuxRate(C.Handle, 241u * 16384u - 400), PSMUX_CORE_BAD_PARAMETER);
}

// VideoCD streams: video 1150000 over 2305-byte payloads (62.45) and audio
// 224000 over 2279 (12.29): 74.74 -> 75 sectors of 18592 bits = 1394400.
TEST(MuxRatesMinimum, VideoCdStreams) {
  Core C;
  FeedChannel V, A;
  const MuxParam Param = muxParam(1, 2324, 360000, 1);
  ASSERT_EQ(iMp2PsEncSetParam(C.Handle, &Param), 0u);
  EsDescriptor Ad = audioDesc(A, 16200000, 224000, 32, 20, 1);
  EsDescriptor Vd = videoDesc(V, ES_PARSER_MPEG1_VIDEO, 24300000, 1126125, 1150000, 1, 46);
  ASSERT_EQ(iMp2PsEncCreateEStream(C.Handle, &Ad), 0u);
  ASSERT_EQ(iMp2PsEncCreateEStream(C.Handle, &Vd), 0u);
  EXPECT_EQ(iMp2PsEncGetMinMuxRate(C.Handle), 1394400u);
}

// ------------------------------------------------------------------ refusals

TEST(CoreRefusals, DescriptorsAndParameters) {
  Core C;
  FeedChannel Ch;
  MuxParam Bad = muxParam(2, 2048, 0, 1);
  EXPECT_EQ(iMp2PsEncSetParam(C.Handle, &Bad), PSMUX_CORE_BAD_PARAMETER);
  const MuxParam Mpeg1 = muxParam(1, 2048, 0, 1);
  ASSERT_EQ(iMp2PsEncSetParam(C.Handle, &Mpeg1), 0u);

  struct Case {
    const char *What;
    void (*Spoil)(EsDescriptor &);
  } Cases[] = {
      {"MPEG-2 video in an MPEG-1 stream", [](EsDescriptor &D) { D.dwParserKind = ES_PARSER_MPEG2_VIDEO; }},
      {"delay above one second", [](EsDescriptor &D) { D.dwDecodingDelay = 27000001; }},
      {"zero delay", [](EsDescriptor &D) { D.dwDecodingDelay = 0; }},
      {"audio id for video", [](EsDescriptor &D) { D.dwStreamId = 0xC0; }},
      {"trailing zeros other than 0 or 20", [](EsDescriptor &D) { D.dwTrailingZeros = 4; }},
      {"no channel", [](EsDescriptor &D) { D.pChannel = nullptr; }},
      {"STD mode 3", [](EsDescriptor &D) { D.dwStdMode = 3; }},
  };
  for (const Case &K : Cases) {
    EsDescriptor D = videoDesc(Ch, ES_PARSER_MPEG1_VIDEO, 2700000, 1080000, 1000000, 1, 46);
    K.Spoil(D);
    EXPECT_EQ(iMp2PsEncCreateEStream(C.Handle, &D), PSMUX_CORE_BAD_PARAMETER) << K.What;
  }
}

// Coded bytes that do not start with a sequence, GOP or picture start code,
// or a picture of coding type 4, fail the pack call at take-in.
TEST(CoreRefusals, BadVideoBytesFailTakeIn) {
  const Bytes Garbage = {0x12, 0x34, 0x56, 0x78, 0x9A};
  const Bytes DPicture = picture(4, 64, 0x10);
  for (const Bytes *Es : {&Garbage, &DPicture}) {
    Core C;
    FeedChannel Video;
    const MuxParam Param = muxParam(0, 2048, 0, 1);
    ASSERT_EQ(iMp2PsEncSetParam(C.Handle, &Param), 0u);
    EsDescriptor D = videoDesc(Video, ES_PARSER_MPEG2_VIDEO, 2700000, 1080000, 1000000, 1, 232);
    ASSERT_EQ(iMp2PsEncCreateEStream(C.Handle, &D), 0u);
    ASSERT_EQ(iMp2PsEncSetMuxRate(C.Handle, 2000000), 0u);
    Video.append(*Es);
    Bytes Out(2048);
    DWORD Length = 0;
    EXPECT_EQ(iMp2PsEncPackEncode(C.Handle, Out.data(), &Length, nullptr), PSMUX_CORE_TAKE_IN_FAILED);
    EXPECT_EQ(Length, 0u);
  }
}

// ------------------------------------------------------------------ headers

// rate bound 2540 (80 13 D9), audio bound 1 with the fixed flag (06), both
// locks and video bound 1 (E1), restriction (FF); B8: scale 0 size 32 (C0 20),
// B9: scale 1 size 232 (E0 E8).
TEST(SystemHeader, EncodedAndPackedRaw) {
  Core C;
  const MuxParam Param = muxParam(0, 2048, 0, 1);
  ASSERT_EQ(iMp2PsEncSetParam(C.Handle, &Param), 0u);
  ASSERT_EQ(iMp2PsEncSetMuxRate(C.Handle, 1016000), 0u);
  SystemHeaderParam P{};
  P.dwRateBound = 2540;
  P.dwAudioBound = 1;
  P.dwFixed = 1;
  P.dwAudioLock = P.dwVideoLock = 1;
  P.dwVideoBound = 1;
  P.dwPacketRateRestriction = 1;
  P.aEntries[0] = {0xB8, 0, 32};
  P.aEntries[1] = {0xB9, 1, 232};
  Bytes Header(64);
  DWORD Length = 0;
  ASSERT_EQ(iMp2PsEncSystemHeaderEncode(C.Handle, &P, Header.data(), &Length), 0u);
  Header.resize(Length);
  const Bytes Want = Pattern().hex("00 00 01 BB 00 0C 80 13 D9 06 E1 FF B8 C0 20 B9 E0 E8").bytes();
  EXPECT_EQ(Header, Want);

  Bytes Packed(2048);
  ASSERT_EQ(iMp2PsEncPackRawData(C.Handle, Header.data(), Length, 0, Packed.data()), 0u);
  EXPECT_EQ(Packed, Pattern()
                        .hex("00 00 01 BA 44 00 04 00 04 01 00 27 B3 F8")
                        .copy(Want, 0, Want.size())
                        .hex("00 00 01 BE 07 DA")
                        .run(0xFF, 2010)
                        .bytes());
  // The next pack starts one step (435402 ticks) later.
  ASSERT_EQ(iMp2PsEncPackRawData(C.Handle, Header.data(), Length, 0, Packed.data()), 0u);
  EXPECT_EQ(Bytes(Packed.begin(), Packed.begin() + 14), Pattern().hex("00 00 01 BA 44 00 04 2D 5C CD 00 27 B3 F8").bytes());
}

TEST(EndCode, FourBytes) {
  Core C;
  Bytes Out(4);
  ASSERT_EQ(iMp2PsEncEndCodeEncode(C.Handle, Out.data()), 0u);
  EXPECT_EQ(Out, Pattern().hex("00 00 01 B9").bytes());
}

} // namespace
