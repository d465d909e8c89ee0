/*
 * Runs the live picture's dialogue with the server, one request at a time. A request records its
 * state and sends one line; takeBytes() turns the incoming bytes into lines, offers each to
 * unsolicited() first and passes the rest to handleLine(), which reads them by the current state
 * until a lone "." ends the reply and the outcome is posted. The session number granted at the
 * start goes into the later requests, so login and start come first. Posted texts and notices are
 * heap copies that the receiver must take or release.
 */
#include "roamview/client/live_session.h"

#include "common/netline/command_line.h"
#include "common/netline/line_scan.h"

#include <cstdio>

namespace roamview {
namespace {

constexpr std::string_view EndOfReply = ".";

std::string format(const char *Pattern, int32_t Number) {
  char Line[64];
  std::snprintf(Line, sizeof Line, Pattern, Number);
  return Line;
}

} // namespace

// For these codes the posted value is a pointer the receiver owns; for the others it is a plain
// number.
bool LiveValueIsOwned(int Code) {
  return Code == LiveChannelText || Code == LiveChannelNotice || Code == LiveChatLine;
}

void ReleaseLiveValue(int Code, intptr_t Value) {
  // The notice goes first because it counts as owned too, but points to a LiveNotice and not to a
  // string. Dropping the taken result frees it.
  if (Code == LiveChannelNotice)
    TakeLiveNotice(Value);
  else if (LiveValueIsOwned(Code))
    TakeLiveText(Value);
}

int CLiveSession::qualityCode() const {
  switch (m_Quality) {
  case High:
    return 4;
  case Standard:
    return 3;
  case LongPlay:
    return 1;
  default:
    return 0;
  }
}

void CLiveSession::takeBytes(const char *Bytes, size_t Count) {
  for (size_t I = 0; I < Count; ++I)
    if (m_Assembler.take(Bytes[I])) {
      // The line is copied because the end of a stop clears m_Assembler through resetSession()
      // while the line is still being handled.
      const std::string Line(m_Assembler.line());
      if (!unsolicited(Line))
        handleLine(Line);
    }
}

// The lines the server sends of its own accord, whatever is in flight.
bool CLiveSession::unsolicited(std::string_view Line) {
  int32_t Number = 0;
  std::string_view Text;
  {
    // Each pattern scans from the start of the line again, so a partial match of one cannot spoil
    // the next.
    NetLineScan Scan(Line);
    if (Scan.literal("LiveError:") && Scan.number(Number)) {
      postToLiveOwner(LiveErrorCode, Number);
      return true;
    }
  }
  {
    NetLineScan Scan(Line);
    if (Scan.literal("LiveLost:") && Scan.number(Number)) {
      postToLiveOwner(LiveLostCode, Number);
      return true;
    }
  }
  if (Line == "LiveAvailable") {
    // Posted only while paused; in other modes the line is still consumed, so it does not reach
    // the reply in flight.
    if (m_Mode == LiveMode::Paused)
      postToLiveOwner(LiveAvailableAgain, 0);
    return true;
  }
  {
    NetLineScan Scan(Line);
    int32_t Tenths = 0;
    if (Scan.literal("ModeChange:") && Scan.number(Tenths) && Scan.number(Number) && Scan.blanks() &&
        Scan.literal("CH=") && Scan.rest(Text)) {
      auto Notice = std::make_unique<LiveNotice>();
      // The division is done in integers: 125 gives 12.0.
      Notice->Seconds = double(Tenths / 10);
      Notice->Channel = Number;
      Notice->Text = netCutText(Text, 2047);
      postToLiveOwner(LiveChannelNotice, reinterpret_cast<intptr_t>(Notice.release()));
      return true;
    }
  }
  {
    NetLineScan Scan(Line);
    if (Scan.literal("Chat:") && Scan.rest(Text)) {
      postToLiveOwner(LiveChatLine, reinterpret_cast<intptr_t>(new std::string(netCutText(Text, 2047))));
      return true;
    }
  }
  {
    NetLineScan Scan(Line);
    if (Scan.literal("ChatUser:") && Scan.number(Number)) {
      m_ChatUsers = Number;
      postToLiveOwner(LiveChatUsers, Number);
      return true;
    }
  }
  return false;
}

bool CLiveSession::sendIn(LiveState S, const std::string &Line) {
  // The state is set before sending, so a reply that arrives during sendLine() is read correctly.
  // It stays set even if sendLine() returns false.
  m_State = S;
  return sendLine(Line);
}

bool CLiveSession::sendLogin(const std::string &Token, int RequestedQuality) {
  // The quality is kept because "LiveStart" can only follow once the login reply has ended.
  m_RequestedQuality = RequestedQuality;
  m_bLoggedIn = false;
  return sendIn(LiveState::Login, netline::login(Token));
}

// "Live:%c %d %d" or "Live Resume:%c %d %d".
bool CLiveSession::grant(std::string_view Line, std::string_view Prefix, bool Resume) {
  NetLineScan Scan(Line);
  char Letter = 0;
  int32_t Session = 0, Stream = 0;
  // A line that does not fit the pattern changes nothing.
  if (!Scan.literal(Prefix) || !Scan.character(Letter) || !Scan.number(Session) || !Scan.number(Stream))
    return false;
  switch (Letter) {
  case 'H':
  case 'S':
    m_Quality = Letter == 'H' ? High : Standard;
    // Without full quality playback the session is granted but has no stream: "Live:S 12 5" then
    // sets session 12 and stream -1. Long play keeps its stream number in either case.
    m_Stream = fullQualityPlayback() ? Stream : -1;
    break;
  case 'L':
    m_Quality = LongPlay;
    m_Stream = Stream;
    break;
  case 'I':
    // A refused resume leaves the mode at Paused, from which the end of the reply concludes the
    // refusal. A refused start is marked by stream -2 instead.
    if (Resume)
      return true;
    m_Quality = Refused;
    m_Stream = -2;
    break;
  default:
    return true;
  }
  m_Session = Session;
  m_Mode = Resume ? LiveMode::Resumed : LiveMode::Running;
  return true;
}

void CLiveSession::handleLine(std::string_view Line) {
  const bool End = Line == EndOfReply;
  switch (m_State) {
  case LiveState::Login:
    if (Line == "Initialize OK")
      m_bLoggedIn = true;
    if (!End)
      return;
    if (!m_bLoggedIn) {
      m_State = LiveState::Idle;
      postToRequestOwner(LiveLoginRefused, 0);
      return;
    }
    m_Stream = -1;
    // The letters must stay in the order of the quality constants; grant() reads the same letters
    // back.
    if (m_RequestedQuality >= High && m_RequestedQuality <= LongPlay)
      sendIn(LiveState::Start, std::string("LiveStart ") + "HSL"[m_RequestedQuality] + "\n");
    return;
  case LiveState::Start:
    if (!End) {
      grant(Line, "Live:", false);
      return;
    }
    m_State = LiveState::Idle;
    // The stream is tested as well, because grant() sets the mode to Running even for a refused
    // start.
    if (m_Mode == LiveMode::Running && m_Stream != -2) {
      m_ChatUsers = 1;
      sendIn(LiveState::ChatActive, "ChatActive\n");
      return;
    }
    postToRequestOwner(LiveStarted, -2);
    return;
  case LiveState::ChatActive:
    if (!End)
      return;
    m_State = LiveState::Idle;
    postToRequestOwner(LiveStarted, m_Stream);
    return;
  case LiveState::Stop:
    if (!End)
      return; // "Live End"
    // The session is reset before the close and the post, so a stopLive() called from either finds
    // it stopped and returns 0.
    resetSession();
    closeConnection();
    postToRequestOwner(LiveStopped, 0);
    return;
  case LiveState::Pause:
    if (!End)
      return; // "Live Pause"
    m_State = LiveState::Idle;
    m_Mode = LiveMode::Paused;
    postToRequestOwner(LivePaused, 0);
    return;
  case LiveState::Resume:
    if (!End) {
      grant(Line, "Live Resume:", true);
      return;
    }
    m_State = LiveState::Idle;
    // The mode is Resumed only if grant() accepted a line of this reply; otherwise -2 reports the
    // refusal.
    postToRequestOwner(LiveResumed, m_Mode == LiveMode::Resumed ? m_Stream : -2);
    return;
  case LiveState::SelectChannel:
    // The requested channel becomes current only on this confirmation, so after a refusal the text
    // posted is still the former channel.
    if (Line == "Live SelectCH")
      m_CurrentChannel = m_RequestedChannel;
    if (!End)
      return;
    m_State = LiveState::Idle;
    postToRequestOwner(LiveChannelText, reinterpret_cast<intptr_t>(new std::string(m_CurrentChannel)));
    return;
  case LiveState::QueryChannel: {
    NetLineScan Scan(Line);
    int32_t Number = 0;
    std::string_view Text;
    if (Scan.literal("Channel:") && Scan.number(Number) && Scan.blanks() && Scan.literal("CH=") && Scan.rest(Text)) {
      m_ChannelNumber = Number;
      m_CurrentChannel = netCutText(Text, 2047);
      return;
    }
    if (!End)
      return;
    m_State = LiveState::Idle;
    auto Notice = std::make_unique<LiveNotice>();
    // This reply carries no time, so a fixed value fills the field.
    Notice->Seconds = 86400;
    Notice->Channel = m_ChannelNumber;
    Notice->Text = m_CurrentChannel;
    postToRequestOwner(LiveChannelNotice, reinterpret_cast<intptr_t>(Notice.release()));
    return;
  }
  default:
    return;
  }
}

int CLiveSession::stopLive() {
  if (m_Mode == LiveMode::Stopped || m_State == LiveState::Closed)
    return 0;
  return sendIn(LiveState::Stop, format("LiveStop %d\n", m_Session));
}

int CLiveSession::pauseLive() {
  if (m_Mode == LiveMode::Stopped)
    return 0;
  // A repeated pause counts as success without a second request.
  if (m_Mode == LiveMode::Paused || m_State == LiveState::Pause)
    return 1; // paused already, or the pause is on its way
  return sendIn(LiveState::Pause, format("LivePause %d\n", m_Session));
}

int CLiveSession::resumeLive() {
  if (isRunning())
    return 1;
  if (m_Mode == LiveMode::Stopped)
    return 0;
  return sendIn(LiveState::Resume, format("LiveResume %d\n", m_Session));
}

int CLiveSession::selectChannel(const std::string &InfoText) {
  // "NHK,Tokyo" requests "NHK"; a text without a comma is used whole.
  m_RequestedChannel = InfoText.substr(0, InfoText.find(','));
  if (netCheckLineText(m_RequestedChannel) != 0)
    return 0;
  return sendIn(LiveState::SelectChannel, format("LiveSelectCH %d CH=", m_Session) + m_RequestedChannel + "\n");
}

// With Ask the answer comes later as a LiveChannelNotice; without it the stored name is posted at
// once as LiveChannelText.
int CLiveSession::queryChannel(bool Ask) {
  if (Ask)
    return sendIn(LiveState::QueryChannel, format("LiveQueryCH %d\n", m_Session));
  postToRequestOwner(LiveChannelText, reinterpret_cast<intptr_t>(new std::string(m_CurrentChannel)));
  return 1;
}

int CLiveSession::sendChat(const std::string &Text) {
  if (netCheckLineText(Text) != 0)
    return 0;
  // Chat bypasses sendIn(), so a request in flight keeps its state and its reply is still
  // understood.
  return sendLine("Chat " + Text + "\n");
}

void CLiveSession::resetSession() {
  m_State = LiveState::Closed;
  m_Mode = LiveMode::Stopped;
  m_Session = m_Stream = 0;
  m_CurrentChannel.clear();
  m_ChatUsers = 0;
  // Drops a half-received line, which would otherwise run into the first line of the next
  // connection.
  m_Assembler.clear();
}

} // namespace roamview
