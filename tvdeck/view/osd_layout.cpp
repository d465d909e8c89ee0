/*
 * Works out what a notice says and where it goes, as pure arithmetic without a window or device
 * context. A request kind becomes a Notice with its text ids and corner flag, while audio modes
 * and typed digits have lookups of their own. The caller measures the texts and passes the sizes
 * to textBox or volumeLayout, which return boxes. No state is kept between calls.
 */
#include "tvdeck/view/osd_layout.h"

#include <algorithm>
#include <cstdio>

namespace tvdeck::osd {

namespace {

constexpr int NoticeMs = 3000;
// Twenty marks of 1638 make 32760, so the top volume of 32767 still reaches the last mark.
constexpr int VolumePerMark = 1638;

// The volume row's height from the reference window's bottom, and its
// marks. (Across, the window is centred on its owner.)
struct Bars {
  // Step runs from the start of one mark to the start of the next, so it must exceed Width to
  // leave space between bars. Gap separates the label from the first mark.
  int Y, Width, Step, Gap;
};

Bars barsOf(Display Where, Extent Reference) {
  switch (Where) {
  case Display::FullScreen:
    return {Reference.Height - 200, 20, 30, 40};
  case Display::Small:
    return {Reference.Height - 30, 6, 10, 10};
  case Display::Normal:
    break;
  }
  return {Reference.Height - 50, 12, 20, 20};
}

} // namespace

Notice noticeFor(int Kind, bool PlaybackDeck) {
  switch (Kind) {
  case RequestVolume:
    return {ShowsVolume, true, 0, 0};
  case RequestDeck:
    return {ShowsDeck, false, PlaybackDeck ? IdsDeckPlayback : IdsDeckTv, 0};
  case RequestAudio:
    return {ShowsAudio, false, 0, 0};
  case RequestNoTape:
    return {ShowsMessage, true, IdsNoTape, 0};
  case RequestCaption:
  case RequestChannel:
    return {ShowsCaption, true, 0, 0};
  case RequestRecStart:
    return {ShowsMessage, true, IdsRecStart, IdsRecSecondLine};
  case RequestRecStop:
    return {ShowsMessage, true, IdsRecStop, IdsRecSecondLine};
  // The default Notice has ShowsNothing, which makes COsdWnd::fill refuse the request.
  default:
    return {};
  }
}

bool requestShows(int Kind, bool CanPreviewWhenRecording) {
  if (Kind == RequestRecStart || Kind == RequestRecStop)
    return !CanPreviewWhenRecording;
  // The range test relies on the request kinds being numbered without gaps.
  return Kind >= RequestVolume && Kind <= RequestRecStop;
}

int noticeTimeoutMs(int Kind, int ThreeDigitMs) { return Kind == RequestChannel ? ThreeDigitMs : NoticeMs; }

unsigned audioTextId(bool OtherRegion, int Mode) {
  // The two tables reuse mode numbers with different meanings: 18 gives 63545 here but 63004
  // below.
  if (OtherRegion) {
    switch (Mode) {
    case 1: return 63004;
    case 2: return 63005;
    case 18: return 63545;
    case 34: return 63546;
    default: return 0;
    }
  }
  switch (Mode) {
  case 18: return 63004;
  case 34: return 63005;
  case 66: return 63006;
  default: return 0;
  }
}

std::string channelText(const std::array<int, 3> &Digits, int Count) {
  char Text[16] = "";
  switch (Count) {
  case 1:
    std::snprintf(Text, sizeof Text, "%3d", Digits[0]);
    // Digits 1 and 2 give " 12"; places beyond Count are not read.
    break;
  case 2:
    std::snprintf(Text, sizeof Text, "%2d%d", Digits[0], Digits[1]);
    break;
  case 3:
    std::snprintf(Text, sizeof Text, "%d%d%d", Digits[0], Digits[1], Digits[2]);
    break;
  default:
    break;
  }
  return Text;
}

Box textBox(bool Corner, bool FullScreen, Extent Text, Extent Reference) {
  if (Corner) {
    const int At = FullScreen ? 40 : 20;
    return {At, At, Text.Width, Text.Height};
  }
  // The text's bottom edge lies on the middle line: 400 x 64 in 1920 x 1080 goes to 760, 476.
  return {Reference.Width / 2 - Text.Width / 2, Reference.Height / 2 - Text.Height, Text.Width, Text.Height};
}

int volumeLevel(int Volume) { return std::clamp(Volume / VolumePerMark, 0, VolumeMarks); }

VolumeLayout volumeLayout(Display Where, int Volume, Extent Label, Extent Mute, Extent Reference, Extent Owner,
                          int Raise) {
  const Bars B = barsOf(Where, Reference);
  VolumeLayout L;
  L.Level = volumeLevel(Volume);
  const int BarStart = Label.Width + B.Gap, BarHeight = Label.Height;
  L.LabelX = 0;
  // With a label 100 wide in full screen, the bars start at 140 and the mute text at 140 + 20 * 30
  // = 740.
  L.MuteX = BarStart + VolumeMarks * B.Step;
  const int Width = L.MuteX + Mute.Width;
  // Room for the mute text is always included, so muting does not shift the window. The height
  // comes from the reference window, the centring from the owner.
  L.Window = {Owner.Width / 2 - Width / 2, B.Y - Raise, Width, Label.Height};
  const int Square = B.Width / 2;
  for (int I = 0; I < VolumeMarks; ++I) {
    // Full bars and half-size squares share this centre, so a mark keeps its place when the level
    // changes.
    const int Centre = BarStart + I * B.Step + B.Width / 2;
    if (I < L.Level)
      L.Marks[size_t(I)] = {Centre - B.Width / 2, 0, B.Width, BarHeight};
    else
      L.Marks[size_t(I)] = {Centre - Square / 2, (BarHeight - Square) / 2, Square, Square};
  }
  return L;
}

} // namespace tvdeck::osd
