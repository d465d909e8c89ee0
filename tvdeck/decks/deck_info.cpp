/*
 * Holds the field values of one deck's strip, marks a field's area for redrawing when it is set,
 * and turns mouse input into commands for the host. A blink sets its value, remembers it and
 * starts a timer; OnTimer then alternates blank and remembered value through the ordinary setters
 * until the counter runs out. Press, move and release share one process-wide armed flag, while the
 * press point and moved flag belong to the object. Choose the deck before setting fields, since
 * title, channel and placement depend on it.
 */
#include "tvdeck/decks/deck_info.h"

#include <cstdio>

namespace tvdeck {

using namespace deckinfo;

namespace {
// One drag at a time in the process, whichever strip it started on.
bool DragArmed = false;
} // namespace

CDeckInfo::CDeckInfo(IDeckInfoHost &Host) : Host(Host) { m_strQuality = Host.deckString(63504); }

// Timer is nonzero only while a blink runs, so this stops the ones still ticking. The host is
// called here and so must outlive the strip.
CDeckInfo::~CDeckInfo() {
  for (Blink *B : {&m_Quality, &m_Title, &m_Lower})
    if (B->Timer)
      Host.deckKillTimer(B->Timer);
}

void CDeckInfo::InitAsDeckA() { m_nDeck = 0; }

void CDeckInfo::InitAsDeckB() {
  m_nDeck = 1;
  m_dwUpperTime = NoTime;
  m_dwLowerTime = NoTime;
  m_strChannel = "    ";
  m_strQuality = "  ";
  m_wAudioIcon = 0;
}

void CDeckInfo::SetTitle(const char *Text) {
  if (m_nDeck == 0)
    m_strTitle = Text ? Text : Host.deckString(62008);
  else
    m_strTitle = Text ? Text : "";
  Host.deckInvalidate(TitleArea);
}

void CDeckInfo::SetChannelText(const std::string &Text) {
  m_strChannel = m_nDeck == 0 ? Text : "    ";
  Host.deckInvalidate(ChannelArea);
}

void CDeckInfo::SetQualityText(const std::string &Text) {
  m_strQuality = Text;
  Host.deckInvalidate(QualityArea);
}

void CDeckInfo::SetRecMode(int Code) {
  char Line[64];
  std::snprintf(Line, sizeof Line, "CDeckInfoWnd::SetRecMode(%d)", Code);
  Host.deckTrace(Line);
  SetQualityText(Host.deckQualityCaption(Code));
}

void CDeckInfo::SetUpperTime(DWORD Ms) {
  m_dwUpperTime = Ms;
  Host.deckInvalidate(UpperTimeArea);
}

void CDeckInfo::SetLowerTime(DWORD Ms) {
  m_dwLowerTime = Ms;
  Host.deckInvalidate(LowerTimeArea);
}

void CDeckInfo::SetAudioIcon(uint16_t Code) {
  m_wAudioIcon = Code;
  Host.deckInvalidate(AudioArea);
}

DWORD CDeckInfo::upperTimeShown() {
  // The stored time is overwritten, not just hidden: after a recording starts, the strip shows no
  // time until SetUpperTime is called again.
  if (m_nDeck == 0 && !Host.deckRecordingUnderWay())
    m_dwUpperTime = NoTime;
  return m_dwUpperTime;
}

std::string CDeckInfo::timeText(DWORD Ms, UINT Format) {
  // Tested first because NoTime would otherwise format as a real time, 1193 h 2 min 47 s.
  if (Ms == NoTime)
    return Host.deckString(62010);
  // The host's string serves as the printf format, so it must take three unsigned long values in
  // the order hours, minutes, seconds.
  const std::string Pattern = Host.deckString(Format);
  char Text[64] = {};
  const unsigned long Hours = Ms / 3600000, Minutes = (Ms % 3600000) / 60000, Seconds = (Ms % 60000) / 1000;
  std::snprintf(Text, sizeof Text, Pattern.c_str(), Hours, Minutes, Seconds);
  return Text;
}

// ---- Blinking ------------------------------------------------------------------

void CDeckInfo::startBlink(Blink &B, UINT TimerID) {
  // A blink under way starts over with the new value.
  B.Counter = 7;
  // Restarting the timer gives the new value a full period before the first tick.
  if (B.Timer)
    Host.deckKillTimer(B.Timer);
  B.Timer = TimerID;
  Host.deckSetTimer(TimerID, BlinkPeriodMs);
}

void CDeckInfo::BlinkRecMode(int Code) {
  SetRecMode(Code);
  m_nBlinkQuality = Code;
  startBlink(m_Quality, TimerQuality);
}

void CDeckInfo::BlinkTitle(const char *Text) {
  SetTitle(Text);
  // Null and "" need telling apart at each later tick, because deck A turns null into its default
  // title but shows "" as empty. The text itself is copied, so the caller's buffer need not last.
  m_bBlinkTitleNull = Text == nullptr;
  m_strBlinkTitle = Text ? Text : "";
  startBlink(m_Title, TimerTitle);
}

void CDeckInfo::BlinkLowerTime(DWORD Ms) {
  SetLowerTime(Ms);
  m_dwBlinkLower = Ms;
  startBlink(m_Lower, TimerLowerTime);
}

// Blank for deck A's title means its default title, as SetTitle(nullptr) gives. Any ID other than
// the first two counts as the lower time, so OnTimer filters unknown IDs first.
void CDeckInfo::showBlank(UINT TimerID) {
  if (TimerID == TimerQuality)
    SetQualityText("    ");
  else if (TimerID == TimerTitle)
    SetTitle(nullptr);
  else
    SetLowerTime(NoTime);
}

void CDeckInfo::showValue(UINT TimerID) {
  if (TimerID == TimerQuality)
    SetRecMode(m_nBlinkQuality);
  else if (TimerID == TimerTitle)
    SetTitle(m_bBlinkTitleNull ? nullptr : m_strBlinkTitle.c_str());
  else
    SetLowerTime(m_dwBlinkLower);
}

// The counter runs from 7 down: ticks 1, 3, 5 and 7 show the value, ticks 2, 4 and 6 the blank.
// The seventh brings it to 0 and ends the blink, about 1.4 s after the start.
void CDeckInfo::OnTimer(UINT ID) {
  Blink *B = ID == TimerQuality ? &m_Quality : ID == TimerTitle ? &m_Title : ID == TimerLowerTime ? &m_Lower : nullptr;
  // A tick that arrives after the blink ended finds -1 and changes nothing.
  if (!B || B->Counter < 0)
    return;
  if (B->Counter % 2 == 0)
    showBlank(ID);
  else
    showValue(ID);
  if (--B->Counter > 0)
    return;
  B->Counter = -1;
  showValue(ID);
  Host.deckKillTimer(ID);
  B->Timer = 0;
}

// ---- Place, click and drag -------------------------------------------------------

RECT CDeckInfo::PlaceDeckWindow() {
  const int W = int(Host.deckExtraWidth()), H = int(Host.deckExtraHeight());
  const int HalfW = int(Host.deckExtraWidth() >> 1);
  RECT R{};
  // Compact strips are stacked at full width, deck B 33 lower (229 + 33 = 262). Otherwise they
  // stand side by side and each gets half the extra width, rounded down: for 129 that is 64, so
  // deck A ends at 384 where deck B begins.
  if (Host.deckCompactWindow())
    R = m_nDeck == 0 ? RECT{14, H + 229, 14 + W + 306, H + 229 + Height}
                     : RECT{14, H + 262, 14 + W + 306, H + 262 + Height};
  else
    R = m_nDeck == 0 ? RECT{14, H + 453, 14 + HalfW + 306, H + 453 + Height}
                     : RECT{HalfW + 320, H + 453, HalfW + 320 + HalfW + 306, H + 453 + Height};
  return R;
}

bool CDeckInfo::IsOverDeckB(int X, int Y) {
  if (m_nDeck != 0)
    return false;
  // Signed 64-bit values keep a negative X negative; compared with a DWORD it would become a huge
  // number.
  const long long W = Host.deckExtraWidth(), HalfW = Host.deckExtraWidth() >> 1;
  if (Host.deckCompactWindow())
    return Y > 33 && Y <= 66 && X >= 0 && X <= W + 306;
  return Y >= 0 && Y <= 33 && X > HalfW + 306 && X <= W + 612;
}

void CDeckInfo::OnLButtonDown(POINT At) {
  if (m_nDeck != 0 || !Host.deckRecordingUnderWay()) {
    // The flag is shared, so a press on deck B also cancels a drag left armed on deck A.
    DragArmed = false;
    return;
  }
  DragArmed = true;
  m_bMoved = false;
  m_ptDown = At;
  Host.deckCapture(true);
}

void CDeckInfo::OnMouseMove(POINT At) {
  if (!DragArmed || m_bMoved)
    return;
  const long DX = At.x - m_ptDown.x, DY = At.y - m_ptDown.y;
  // Up to 3 pixels each way still counts as a click. Once passed, m_bMoved makes further moves
  // return early, so the cursor is set once per drag.
  if (DX > 3 || DX < -3 || DY > 3 || DY < -3) {
    Host.deckSetCursor(DragCursor);
    m_bMoved = true;
  }
}

void CDeckInfo::SelectDeck() { Host.deckSendCommand(m_nDeck == 0 ? CmdDeckA : CmdDeckB); }

void CDeckInfo::OnLButtonUp(POINT At) {
  Host.deckSendCommand(m_nDeck == 0 ? CmdDeckA : CmdDeckB);
  if (DragArmed) {
    if (m_bMoved)
      Host.deckSetCursor(0);
    // Even a drag too short to change the cursor chases when it ends over
    // deck B.
    if (IsOverDeckB(At.x, At.y)) {
      // Deck A has been selected by the command above before this wait begins; the play command
      // must come last.
      Host.deckSleep(ChaseDelayMs);
      Host.deckSendCommand(CmdPlaySlip);
    }
    DragArmed = false;
  }
  Host.deckCapture(false);
}

} // namespace tvdeck
