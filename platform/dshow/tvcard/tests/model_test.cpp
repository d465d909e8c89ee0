// The card's picture and sound generators, channel plans and tuner maths,
// without a graph.
#include "card_fixture.h"

#include "platform/dshow/tvcard/channel_plans.h"
#include "platform/dshow/tvcard/tones.h"

#include <gtest/gtest.h>

namespace tavisk::tvcard::test {
namespace {

// Calls the drawing, tone, channel-plan, PLL and frame-period functions directly and compares
// their results with expected values. The picture tests draw into a plain buffer, reduce it to
// luma with lumaOf and decode the strip with readStrip, so one expected stripCode serves every
// pixel format. The sound tests fill PCM blocks and measure the level of single frequencies in
// them. The tests keep no state between them; the constant PictureCases table is all that two of
// them share.
struct PictureCase {
  PictureFormat Format;
  int Width, Height;
};

// Three sizes for each format. 168 x 122 is the odd one out: its width is no multiple of 16 and
// its height no multiple of 8, so a strip laid out only for round sizes would fail there.
const PictureCase PictureCases[] = {
    {PictureFormat::Yuy2, 720, 480}, {PictureFormat::Yuy2, 352, 240}, {PictureFormat::Yuy2, 160, 120},
    {PictureFormat::Rgb24, 720, 576}, {PictureFormat::Rgb24, 352, 240}, {PictureFormat::Rgb24, 168, 122},
    {PictureFormat::Yv12, 720, 480}, {PictureFormat::Yv12, 352, 288}, {PictureFormat::Yv12, 160, 120},
};

// The buffer starts as 0xA5 (165), not zero, so that pixels drawPicture leaves unwritten cannot
// pass for black in the test without a signal.
std::vector<uint8_t> draw(const PictureParams &Params) {
  std::vector<uint8_t> Buffer(pictureBytes(Params.Format, Params.Width, Params.Height), 0xA5);
  drawPicture(Params, Buffer.data());
  return Buffer;
}

TEST(TvCardPicture, StripNamesStationInputAndFrameInEveryFormatAndSize) {
  for (const PictureCase &C : PictureCases) {
    for (uint32_t Station : {1u, 6u, 0xA5u}) {
      // The strip keeps only the low eight bits of the frame number: 256 + 0x5A reads back as
      // 0x5A. 0 and 255 cover all bits clear and all bits set.
      for (uint32_t Frame : {0u, 1u, 255u, 256u + 0x5A}) {
        PictureParams Params;
        Params.Format = C.Format;
        Params.Width = C.Width;
        Params.Height = C.Height;
        Params.Signal = true;
        Params.Station = Station;
        Params.Input = PhysConn_Video_Tuner;
        Params.Frame = Frame;
        std::vector<uint8_t> Luma = lumaOf(draw(Params), C.Format, C.Width, C.Height);
        EXPECT_EQ(readStrip(Luma.data(), C.Width, C.Width, C.Height), stripCode(Station, PhysConn_Video_Tuner, Frame))
            << C.Width << "x" << C.Height << " format " << int(C.Format) << " station " << Station << " frame "
            << Frame;
      }
    }
  }
}

TEST(TvCardPicture, WithoutSignalTheFrameIsBlackAndTheStripNamesStationZero) {
  for (const PictureCase &C : PictureCases) {
    PictureParams Params;
    Params.Format = C.Format;
    Params.Width = C.Width;
    Params.Height = C.Height;
    // Signal keeps its default here. Input and frame are still coded: composite (2) at frame 9
    // gives 0x000209, with the station part zero.
    Params.Station = 5; // ignored without a signal
    Params.Input = PhysConn_Video_Composite;
    Params.Frame = 9;
    std::vector<uint8_t> Luma = lumaOf(draw(Params), C.Format, C.Width, C.Height);
    EXPECT_EQ(readStrip(Luma.data(), C.Width, C.Width, C.Height), stripCode(0, PhysConn_Video_Composite, 9));
    const Box Strip = stripBox(C.Width, C.Height);
    for (int Y = 0; Y < C.Height; ++Y)
      for (int X = 0; X < C.Width; ++X) {
        // Right and Bottom lie just outside the box, hence the strict comparisons.
        const bool InStrip = X >= Strip.Left && X < Strip.Right && Y >= Strip.Top && Y < Strip.Bottom;
        if (!InStrip) {
          // Black is 16 in video-range luma, so 17 allows a single step of rounding. ASSERT stops
          // at the first bad pixel rather than reporting thousands.
          ASSERT_LE(Luma[size_t(Y) * size_t(C.Width) + size_t(X)], 17)
              << "pixel " << X << "," << Y << " of " << C.Width << "x" << C.Height;
        }
      }
  }
}

TEST(TvCardPicture, StationsChannelsFramesAndPictureControlsChangeThePicture) {
  PictureParams Base;
  Base.Signal = true;
  Base.Station = 2;
  Base.Channel = 4;
  Base.Frame = 10;
  std::vector<uint8_t> Reference = draw(Base);
  struct Change {
    const char *What;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*Apply)(PictureParams &);
  };
  const Change Changes[] = {
      {"station", [](PictureParams &S) { S.Station = 3; }},
      {"channel", [](PictureParams &S) { S.Channel = 5; }},
      {"frame (the moving bar)", [](PictureParams &S) { S.Frame = 11; }},
      {"time", [](PictureParams &S) { S.Time = 10000000; }},
      {"brightness", [](PictureParams &S) { S.Brightness = 160; }},
      {"contrast", [](PictureParams &S) { S.Contrast = 90; }},
      {"hue", [](PictureParams &S) { S.Hue = 40; }},
      {"saturation", [](PictureParams &S) { S.Saturation = 255; }},
  };
  for (const Change &C : Changes) {
    // Each change starts from a fresh copy of Base, so a difference from Reference comes from that
    // one field.
    PictureParams Changed = Base;
    C.Apply(Changed);
    std::vector<uint8_t> Picture = draw(Changed);
    // Above and below the strip: the strip itself is the station's and
    // frame's code.
    const Box Strip = stripBox(720, 480);
    // A row is 720 pixels of two bytes, 1440 bytes. This relies on the default PictureParams being
    // YUY2 at 720 x 480, as Base sets neither format nor size.
    const ptrdiff_t Row = 720 * 2;
    const bool Above = std::equal(Picture.begin(), Picture.begin() + Row * Strip.Top, Reference.begin());
    const bool Below = std::equal(Picture.begin() + Row * Strip.Bottom, Picture.end(), Reference.begin() + Row * Strip.Bottom);
    // A change need show in only one of the two areas. The rows that hold the strip are left out
    // entirely, also to its left and right.
    EXPECT_FALSE(Above && Below) << C.What;
  }
}

TEST(TvCardSound, EachLayoutPutsItsTonesOnItsChannels) {
  struct Case {
    ToneLayout Layout;
    bool LeftB, RightB; // which tone each channel carries
  };
  const Case Cases[] = {{ToneLayout::BothA, false, false},
                        {ToneLayout::BothB, true, true},
                        {ToneLayout::Stereo, false, true}};
  const int Rate = 48000;
  for (const Case &C : Cases) {
    // Tone B is one and a half times tone A, so the two can be told apart by frequency alone.
    ToneParams Params = toneOfStation(3, C.Layout); // 550 Hz and 825 Hz
    ASSERT_DOUBLE_EQ(Params.FrequencyA, 550.0);
    ASSERT_DOUBLE_EQ(Params.FrequencyB, 825.0);
    // One second of sound: 48000 samples of two channels at two bytes each, 192000 bytes.
    std::vector<uint8_t> Pcm(size_t(Rate) * 4);
    // Two blocks, the second continuing the first.
    fillTones(Params, reinterpret_cast<int16_t *>(Pcm.data()), size_t(Rate) / 2, 2, 0, Rate);
    // The pointer moves on by 48000 values, which is 24000 samples of two channels, and the start
    // index 24000 carries the phase on. Tone B makes 412.5 cycles in half a second, so a block
    // that restarted its phase would oppose the first and the measured level would collapse. Tone
    // A makes 275 whole cycles and would not show it.
    fillTones(Params, reinterpret_cast<int16_t *>(Pcm.data()) + Rate, size_t(Rate) / 2, 2, size_t(Rate) / 2, Rate);
    for (int Channel = 0; Channel < 2; ++Channel) {
      bool WantB = Channel == 0 ? C.LeftB : C.RightB;
      double A = toneLevel(Pcm, 2, Channel, Rate, 550.0), B = toneLevel(Pcm, 2, Channel, Rate, 825.0);
      EXPECT_GT(WantB ? B : A, 15000.0) << "layout " << int(C.Layout) << " channel " << Channel;
      EXPECT_LT(WantB ? A : B, 200.0) << "layout " << int(C.Layout) << " channel " << Channel;
    }
  }
  // 1000 samples of four bytes fill the buffer exactly. The 0x55 bytes show that silence is
  // written, not merely left alone, and that it does not depend on the start index.
  std::vector<uint8_t> Quiet(4000, 0x55);
  fillTones(ToneParams(), reinterpret_cast<int16_t *>(Quiet.data()), 1000, 2, 77, Rate);
  EXPECT_EQ(std::count(Quiet.begin(), Quiet.end(), 0), 4000);
}

TEST(TvCardSound, ModesMapToLayoutsByWhatTheStationOffers) {
  const uint32_t Mono = AMTVAUDIO_MODE_MONO, Stereo = Mono | AMTVAUDIO_MODE_STEREO,
                 Dual = Mono | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B;
  struct Case {
    long Mode;
    uint32_t Offered;
    ToneLayout Want;
  };
  // A mode the station does not offer falls back to tone A on both channels, as with stereo or
  // LANG_B on a mono station. Where LANG_B and MONO are both set and both offered, the language
  // decides.
  const Case Cases[] = {
      {AMTVAUDIO_MODE_MONO, Stereo, ToneLayout::BothA},
      {AMTVAUDIO_MODE_STEREO, Stereo, ToneLayout::Stereo},
      {AMTVAUDIO_MODE_STEREO, Mono, ToneLayout::BothA},
      {AMTVAUDIO_MODE_LANG_A, Dual, ToneLayout::BothA},
      {AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_STEREO, Dual, ToneLayout::BothA},
      {AMTVAUDIO_MODE_LANG_B, Dual, ToneLayout::BothB},
      {AMTVAUDIO_MODE_LANG_B | AMTVAUDIO_MODE_MONO, Dual, ToneLayout::BothB},
      {AMTVAUDIO_MODE_LANG_B, Mono, ToneLayout::BothA},
      {AMTVAUDIO_MODE_LANG_C, Dual, ToneLayout::BothA},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(layoutOfMode(C.Mode, C.Offered), C.Want) << "mode " << C.Mode << " offered " << C.Offered;
  // Indexed by the chip's channel value; 0 and 1 both mean tone A on both sides.
  const ToneLayout Chip[4] = {ToneLayout::BothA, ToneLayout::BothA, ToneLayout::BothB, ToneLayout::Stereo};
  for (uint32_t Value = 0; Value < 4; ++Value)
    EXPECT_EQ(layoutOfChipChannel(Value), Chip[Value]) << "chip value " << Value;
}

TEST(TvCardTuner, ChannelPlansOfTheFiveRegions) {
  struct Case {
    int32_t Region;
    bool Cable;
    int32_t Channel;
    uint32_t Hz;
  };
  // 0 Hz means that the plan has no such channel: 81 exists in region 49 on cable but not by
  // antenna, and region 7 has no plan. Region 1's antenna channels from 14 go up in 6 MHz steps,
  // so 69 is 471.25 + 55 x 6 = 801.25 MHz. Cable numbers need not rise with frequency: 95 lies
  // below 14.
  const Case Cases[] = {
      {1, false, 2, 55250000},   {1, false, 7, 175250000},  {1, false, 14, 471250000}, {1, false, 69, 801250000},
      {1, false, 1, 0},          {1, true, 1, 73250000},    {1, true, 14, 121250000},  {1, true, 95, 91250000},
      {81, false, 1, 91250000},  {81, false, 4, 171250000}, {81, false, 8, 193250000}, {81, false, 13, 471250000},
      {81, true, 13, 109250000}, {81, true, 23, 223250000}, {44, false, 21, 471250000}, {44, true, 68, 847250000},
      {33, false, 21, 471250000}, {49, false, 2, 48250000}, {49, false, 5, 175250000}, {49, true, 81, 231250000},
      {49, false, 81, 0},        {7, false, 2, 0},
  };
  for (const Case &C : Cases)
    EXPECT_EQ(planFrequency(C.Region, C.Cable, C.Channel), C.Hz)
        << "region " << C.Region << (C.Cable ? " cable " : " antenna ") << C.Channel;
}

TEST(TvCardTuner, PllOffsetStepsTowardsAStationWithinOneMegahertz) {
  std::vector<Station> Stations(2);
  Stations[0].CarrierHz = 55250000;
  Stations[1].CarrierHz = 61250000;
  struct Case {
    uint32_t Tuned;
    int32_t Offset;
    bool Seen;
  };
  // One step is 62.5 kHz, positive when the tuner sits below the station, and the result stops at
  // two steps: 900 kHz is 14.4 steps but gives 2. Half a step, 31250 Hz, already counts as 1.
  // Exactly 1 MHz away is still seen, 1 Hz more is not.
  const Case Cases[] = {
      {55250000, 0, true},  {55250000 - 62500, 1, true},  {55250000 + 62500, -1, true},
      {55250000 - 125000, 2, true}, {55250000 - 900000, 2, true}, {55250000 + 1000000, -2, true},
      {55250000 + 1000001, 0, false}, {58250000, 0, false}, {61250000 - 31250, 1, true}, {0, 0, false},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(pllOffset(Stations, C.Tuned), C.Offset) << C.Tuned;
    // An offset of 0 can mean exactly tuned or no station at all; stationNear tells the two apart.
    EXPECT_EQ(stationNear(Stations, C.Tuned) != nullptr, C.Seen) << C.Tuned;
  }
}

TEST(TvCardTiming, FramePeriodsAreExactFractions) {
  FramePeriod Ntsc = framePeriodOf(AnalogVideo_NTSC_M_J), Pal = framePeriodOf(AnalogVideo_PAL_B);
  EXPECT_EQ(Ntsc.at(0), 0);
  EXPECT_EQ(Ntsc.at(3), 1001000);         // 3 x 1001/30000 s
  // Times are worked out from the frame number, not by adding up a rounded period. With 333667
  // units a frame, frame 30000 would be 10000 units, one millisecond, late.
  EXPECT_EQ(Ntsc.at(30000), 1001LL * 10000000);
  EXPECT_EQ(Pal.at(25), 10000000);
  EXPECT_EQ(framePeriodOf(AnalogVideo_SECAM_L).at(1), 400000);
}

} // namespace
} // namespace tavisk::tvcard::test
