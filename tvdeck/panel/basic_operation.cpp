/*
 * Turns presses on the button row and choices in the channel menu into calls on the host, and
 * keeps the enabled, lit, tooltip and image state that the window paints. ChangeDeck pulls the
 * deck, recording, timer and capsule state from the host, so it must run again whenever one of
 * these changes. OnButton and OnMenuItem are the entry points for input; volume presses go through
 * StepVolume, and a typed channel goes through TuneChannelText, by caption first unless the text
 * is just digits and spaces.
 */
#include "tvdeck/panel/basic_operation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tvdeck {

using namespace panel;

namespace {
constexpr double FullScale = 32767.0;
constexpr double PanelVolumeRate = 0.1;
constexpr uint16_t NoKey = 9999;

struct ButtonDefault {
  UINT ID;
  UINT Tooltip;
  DWORD Image;
};
// Copied by position into m_Buttons, so it needs an entry for each of the eleven slots. An image
// code of 0 marks the buttons that have no image.
constexpr ButtonDefault Defaults[] = {
    {ChDown, 62051, 0},     {ChMenu, 62053, 0},     {ChUp, 62052, 0},        {Tape, 62054, 0},
    {VolDown, 62055, 0},    {VolPopup, 62056, 0},   {VolUp, 62057, 0},       {Rec, 62058, 0x10003},
    {Stop, 62060, 0x10004}, {Play, 62061, 0x10001}, {Pause, 62062, 0x10002},
};
} // namespace

// Any Direction but 1 steps down. With Rate 0.1 the step is 3276.7: 10000 goes up to 13276 and
// down to 6723, the fraction being cut after the addition or subtraction.
DWORD steppedVolume(DWORD Volume, int Direction, double Rate) {
  const double Step = Rate * FullScale;
  if (Direction == 1) {
    const double New = std::trunc(double(Volume) + Step);
    return New >= 32767.0 ? 32766 : DWORD(New);
  }
  // In double: below zero must not wrap round to a loud volume.
  const double New = std::trunc(double(Volume) - Step);
  return New <= 0.0 ? 1 : DWORD(New);
}

CBasicOperationWnd::CBasicOperationWnd(IPanelHost &Host) : Host(Host) {
  for (size_t N = 0; N < m_Buttons.size(); ++N)
    m_Buttons[N] = PanelButton{Defaults[N].ID, true, Normal, Defaults[N].Tooltip, Defaults[N].Image};
}

// Linear search by id. An id outside the table yields the first entry, channel down, so callers
// must pass one of the panel's ids.
PanelButton &CBasicOperationWnd::at(UINT ID) {
  for (PanelButton &B : m_Buttons)
    if (B.ID == ID)
      return B;
  return m_Buttons[0];
}

const PanelButton &CBasicOperationWnd::button(UINT ID) const { return const_cast<CBasicOperationWnd *>(this)->at(ID); }

// Recomputes the enabled flags for deck A or B from the host's present state; any other deck
// leaves the buttons and paint states as they were.
void CBasicOperationWnd::ChangeDeck() {
  Host.panelTrace("CBasicOperationWnd::ChangeDeck()");
  const PanelDeck Deck = Host.panelDeck();
  const bool Timer = Host.panelTimerRecording();
  if (Deck == PanelDeck::A) {
    // Changing channel is barred while a recording runs or a timer recording is flagged.
    const bool Channels = !Host.panelRecordingUnderWay() && !Timer;
    for (UINT ID : {ChDown, ChMenu, ChUp})
      enable(ID, Channels);
    for (UINT ID : {Tape, VolDown, VolPopup, VolUp})
      enable(ID, true);
    char Line[96];
    std::snprintf(Line, sizeof Line, "record enable = %d, timer recording = %d", int(m_bRecordEnable), int(Timer));
    Host.panelTrace(Line);
    // Rec and Stop share one condition on deck A: the stored permission and no timer recording.
    const bool Recording = m_bRecordEnable && !Timer;
    Host.panelTrace(Recording ? "record button enabled" : "record button disabled");
    enable(Rec, Recording);
    enable(Stop, Recording);
    enable(Play, false);
    enable(Pause, false);
    m_nChannelPaint = Lit;
    m_nVolumePaint = Lit;
    return;
  }
  if (Deck == PanelDeck::B) {
    for (UINT ID : {ChDown, ChMenu, ChUp, Rec})
      enable(ID, false);
    for (UINT ID : {Tape, VolDown, VolPopup, VolUp})
      enable(ID, true);
    // Without a capsule in deck B, Stop, Play and Pause have nothing to act on and stay disabled.
    const bool Loaded = Host.panelCapsuleLoadedB();
    for (UINT ID : {Stop, Play, Pause})
      enable(ID, Loaded);
    m_nChannelPaint = Normal;
    m_nVolumePaint = Lit;
  }
}

void CBasicOperationWnd::SetRecordEnable(BOOL Flag) {
  // Stored before the deck test, so that a change made on another deck takes effect when
  // ChangeDeck next runs for deck A.
  m_bRecordEnable = Flag;
  if (Host.panelDeck() != PanelDeck::A)
    return;
  enable(Rec, Flag != 0);
  enable(Stop, Flag != 0);
}

void CBasicOperationWnd::EnableChannelButtons(BOOL Flag) {
  for (UINT ID : {ChDown, ChMenu, ChUp})
    enable(ID, Flag != 0);
}

// Mode 1 selects the second image and tooltip, any other value the first. The lit state is
// independent of the mode.
void CBasicOperationWnd::SetRecButtonMode(int Mode, int LitFlag) {
  PanelButton &B = at(Rec);
  B.Image = Mode == 1 ? 0x60006 : 0x10003;
  B.Tooltip = Mode == 1 ? 62059 : 62058;
  B.State = LitFlag == 1 ? Lit : Normal;
}

void CBasicOperationWnd::SetPlayButtonLit(int LitFlag) { at(Play).State = LitFlag == 1 ? Lit : Normal; }

void CBasicOperationWnd::SetStopButtonLit(int LitFlag) { at(Stop).State = LitFlag == 1 ? Lit : Normal; }

void CBasicOperationWnd::SetPauseButtonLit(int LitFlag) {
  PanelButton &B = at(Pause);
  B.State = LitFlag == 1 ? Lit : Normal;
  B.Tooltip = LitFlag == 1 ? 62063 : 62062;
}

// Reads, steps and writes back the master volume, then gives the application the same value
// whether or not the write succeeded.
void CBasicOperationWnd::StepVolume(int Direction, double Rate) {
  DWORD Volume = 0;
  Host.panelGetVolume(&Volume);
  char Line[96];
  std::snprintf(Line, sizeof Line, "dwVolume = %lu, dRate = %f", static_cast<unsigned long>(Volume), Rate);
  Host.panelTrace(Line);
  // Cleared again because a failed read may leave the variable untouched; the step then starts
  // from 0, and one up at rate 0.1 gives 3276.
  Volume = 0;
  Host.panelGetVolume(&Volume);
  const DWORD New = steppedVolume(Volume, Direction, Rate);
  Host.panelPutVolume(New);
  Host.panelSetAppVolume(New);
}

// Does not look at Enabled; the window tests that before it passes a click on. Unknown ids are
// ignored.
void CBasicOperationWnd::OnButton(UINT ID) {
  switch (ID) {
  case ChUp:
    Host.panelTrace("CBasicOperationWnd::OnChNext()");
    Host.panelPostCommand(CmdChannelUp);
    return;
  case ChDown:
    Host.panelPostCommand(CmdChannelDown);
    return;
  case ChMenu:
    Host.panelShowChannelMenu();
    return;
  case Tape:
    Host.panelSendCommand(CmdLaunchExplorer);
    return;
  case VolDown:
    StepVolume(0, PanelVolumeRate);
    return;
  case VolUp:
    StepVolume(1, PanelVolumeRate);
    return;
  case VolPopup:
    Host.panelShowVolumePopup();
    return;
  case Rec:
    // The same button starts a recording or, while one is under way, sends the length command
    // instead.
    Host.panelSendCommand(Host.panelRecordingUnderWay() ? CmdRecLength : CmdRecStart);
    return;
  case Stop:
    onStop();
    return;
  case Play:
    Host.panelSendMessage(MsgPlayGui, 0, 0);
    return;
  case Pause:
    Host.panelSendCommand(CmdPause);
    return;
  default:
    return;
  }
}

void CBasicOperationWnd::onStop() {
  // Lit before the command goes out. On the path that sends CmdRecStop the light is left on, and a
  // later SetStopButtonLit(0) has to clear it.
  SetStopButtonLit(1);
  const PanelDeck Deck = Host.panelDeck();
  if (Deck == PanelDeck::A) {
    // Right after the start the recording has no length yet: a flash only.
    if (!Host.panelRecordedLength()) {
      SetStopButtonLit(0);
      return;
    }
    Host.panelSendCommand(CmdRecStop);
    return;
  }
  if (Deck == PanelDeck::B) {
    // The mark is set before the stop command, so it is already in place when the view handles
    // that command.
    Host.panelMarkPlaybackStop();
    Host.panelSendCommand(CmdPlayStop);
  }
}

void CBasicOperationWnd::OnMenuItem(UINT ID) {
  // Both ends belong to the range: 34000 becomes index 0 and 34129 index 129.
  if (ID >= FirstChannelItem && ID <= LastChannelItem) {
    Host.panelSendMessage(MsgSelectChannelIndex, ID - FirstChannelItem, 0);
    return;
  }
  if (ID >= FirstInputItem && ID <= LastInputItem) {
    Host.panelPostCommand(ID);
    return;
  }
  if (ID != ChannelNumberItem)
    return;
  std::string Text;
  if (Host.panelAskChannelNumber(&Text))
    TuneChannelText(Text);
}

void CBasicOperationWnd::TuneChannelText(const std::string &Text) {
  // Text of digits and spaces alone, or empty text, skips the caption search and goes straight to
  // the number.
  const size_t Run = Text.find_first_not_of(" 0123456789");
  if (Run == std::string::npos) {
    tuneChannelByNumber(Text);
    return;
  }
  std::string Lower = Text;
  // Going through unsigned char matters: tolower is undefined for negative values other than EOF,
  // which a plain char above 127 can give.
  std::transform(Lower.begin(), Lower.end(), Lower.begin(), [](unsigned char C) { return char(std::tolower(C)); });
  // Strips leading blanks, so "  NHK" is looked up as "nhk"; blanks at the end stay.
  Lower.erase(0, std::min(Lower.size(), Lower.find_first_not_of(" \t\r\n\v\f")));
  if (!tuneChannelByName(Lower))
    tuneChannelByNumber(Lower);
}

bool CBasicOperationWnd::tuneChannelByName(const std::string &Text) {
  const uint16_t Key = Host.panelFindByCaption(Text);
  if (Key == NoKey)
    return false;
  Host.panelSendMessage(MsgTuneByID, Key, 3);
  return true;
}

void CBasicOperationWnd::tuneChannelByNumber(const std::string &Text) {
  // strtol skips leading blanks and stops at the first character that is no digit: "12ch" gives
  // 12, while "abc" and empty text give 0 and are dropped below.
  const long N = std::strtol(Text.c_str(), nullptr, 10);
  if (N <= 0)
    return;
  uint16_t Key = 0, Band = 0;
  if (Host.panelChannelOfID(DWORD(N), &Key, &Band) || Host.panelAreaChannel(DWORD(N), &Key, &Band))
    Host.panelSendMessage(MsgTuneChannel, WPARAM(Key & 0xFFFF), LPARAM(Band & 0xFFFF));
}

} // namespace tvdeck
