// Timer recordings on the server: its list, and the forward of a timer
// recording kept on the player's computer, which creates a capsule on the
// server, the timer recording that fills it, and the capsule's memo.
#include "roamview/client/server_session.h"

#include "common/netline/command_line.h"
#include "common/netline/line_scan.h"

#include "platform/kernel/kernel.h"

#include <cstdio>
#include <cstdlib>

namespace roamview {
namespace {

constexpr std::string_view EndOfReply = ".";
constexpr int64_t EpochDifference100ns = 116444736000000000LL;

// Local calendar time of seconds since 1970 (UTC).
SYSTEMTIME localTimeOf(uint32_t Seconds) {
  const uint64_t Ticks = uint64_t(Seconds) * 10000000ULL + uint64_t(EpochDifference100ns);
  FILETIME Utc{DWORD(Ticks), DWORD(Ticks >> 32)}, Local{};
  SYSTEMTIME T{};
  if (!FileTimeToLocalFileTime(&Utc, &Local) || !FileTimeToSystemTime(&Local, &T))
    return SYSTEMTIME{};
  return T;
}

// The capsule's quality on the server for a recording mode.
int32_t qualityOfMode(uint32_t Mode) {
  if (Mode == 0)
    return 1;
  if (Mode == 2)
    return 2;
  return 0;
}

// The channel number and caption of a channel text as the channel list
// shows it: "Ch12 Station" on a US English system, "     Station" (five
// blanks, no number) elsewhere.
void channelOf(const std::string &Text, bool UsEnglish, int &Number, std::string &Caption) {
  const char *From = Text.c_str() + (UsEnglish ? std::min<size_t>(2, Text.size()) : 0);
  Number = std::atoi(From);
  if (Number != 0) {
    Caption = Text.size() > 5 ? Text.substr(5) : std::string();
    return;
  }
  const size_t Blank = Text.find(' ');
  Caption = Blank == std::string::npos ? std::string() : Text.substr(Blank + 1);
}

// The memo as SetMemo carries it: CR and LF as "\r" and "\n"; any other
// control character (which no line may hold) becomes a blank first.
std::string escapedMemo(const std::string &Memo) {
  std::string Plain = Memo;
  for (char &C : Plain)
    if ((static_cast<unsigned char>(C) < 0x20 && C != '\r' && C != '\n' && C != '\t') || C == 0x7F)
      C = ' ';
  std::string Escaped;
  netEscapeMemo(Plain, Escaped);
  return Escaped;
}

// A text that goes into a line: control characters become blanks.
std::string lineText(std::string Text) {
  for (char &C : Text)
    if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F)
      C = ' ';
  return Text;
}

std::string withCrLf(std::string Line) {
  // The builders end a line with LF; these requests end with CR LF.
  if (!Line.empty() && Line.back() == '\n')
    Line.insert(Line.size() - 1, 1, '\r');
  return Line;
}

} // namespace

bool CServerSession::requestReserveList() {
  if (!isConnected() || m_State != ServerState::Idle)
    return false;
  m_Reservations.clear();
  return sendIn(ServerState::ReserveList, netline::getReserveList());
}

void CServerSession::onReserveList(std::string_view Line) {
  NetLineScan Scan(Line);
  std::string_view Text;
  if (Scan.literal("reserve-list:") && Scan.rest(Text)) {
    m_Reservations.push_back(netCutText(Text, 1023));
    return;
  }
  if (Line != EndOfReply)
    return;
  m_State = ServerState::Idle;
  post(DoneReserveList, 0);
}

bool CServerSession::forwardReservation(const ForwardedReservation &Record) {
  m_Forward = Record;
  m_ForwardCapsule = -1;
  m_ForwardStep = 1;
  m_bForwardRefused = false;
  return sendForwardStep();
}

bool CServerSession::sendForwardStep() {
  switch (m_ForwardStep) {
  case 1:
    return sendIn(ServerState::Forwarding,
                  withCrLf(netline::createTape(qualityOfMode(m_Forward.Mode), lineText(m_Forward.Name))));
  case 2: {
    int Number = 0;
    std::string Caption;
    channelOf(m_Forward.Channel, GetSystemDefaultLangID() == 0x0409, Number, Caption);
    const SYSTEMTIME S = localTimeOf(m_Forward.Start), E = localTimeOf(m_Forward.Stop);
    char Head[160];
    std::snprintf(Head, sizeof Head, "CreateReserve %d S=%d/%d/%d,%d:%d:00 E=%d/%d/%d,%d:%d:00 CH=%d,",
                  int(m_ForwardCapsule), S.wYear, S.wMonth, S.wDay, S.wHour, S.wMinute, E.wYear, E.wMonth, E.wDay,
                  E.wHour, E.wMinute, Number);
    return sendIn(ServerState::Forwarding, std::string(Head) + lineText(Caption) + "\r\n");
  }
  case 3:
    return sendIn(ServerState::Forwarding,
                  withCrLf(netline::setMemo(m_ForwardCapsule, escapedMemo(m_Forward.Memo))));
  default: return false;
  }
}

void CServerSession::onForwarding(std::string_view Line) {
  if (m_bForwardRefused) {
    // The refused step's reply ends here; then the next request may go.
    if (Line == EndOfReply) {
      m_bForwardRefused = false;
      m_State = ServerState::Idle;
      post(DoneForward, 0);
    }
    return;
  }
  bool Accepted = false;
  if (Line == EndOfReply) {
    if (m_ForwardStep == 1 && m_ForwardCapsule < 0) {
      Accepted = false; // a capsule that was never named
    } else if (m_ForwardStep < 3) {
      ++m_ForwardStep;
      if (!sendForwardStep()) {
        m_ForwardStep = 0;
        m_State = ServerState::Idle;
        m_ForwardCapsule = -1;
        post(DoneForward, 0);
      }
      return;
    } else {
      m_ForwardStep = 0;
      m_State = ServerState::Idle;
      post(DoneForward, 1);
      return;
    }
  } else {
    NetLineScan Scan(Line);
    int32_t Id = 0;
    switch (m_ForwardStep) {
    case 1:
      Accepted = Scan.literal("NewTapeID:") && Scan.number(Id);
      if (Accepted)
        m_ForwardCapsule = Id;
      break;
    case 2: Accepted = Line.substr(0, 10) == "reserveID:"; break;
    case 3: Accepted = Line.substr(0, 2) == "OK"; break;
    default: break;
    }
    if (Accepted)
      return;
  }
  // Refused: the capsule made so far stays on the server.
  m_ForwardStep = 0;
  m_ForwardCapsule = -1;
  forwardRefused(std::string(Line));
  if (Line == EndOfReply) {
    m_State = ServerState::Idle;
    post(DoneForward, 0);
    return;
  }
  m_bForwardRefused = true;
}

} // namespace roamview
