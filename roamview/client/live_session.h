// The live-TV session of the player without its socket: a second command
// connection to the connected server on which the player asks for a live
// stream, pauses and resumes it, changes and asks the channel and joins the
// chat, and on which the server sends notices of its own (mode changes,
// chat lines, a lost stream).
//
// Notices that carry text go to the windows as owned copies: each post
// hands over a new object that the receiving window takes with
// TakeLiveNotice / TakeLiveText (and so frees); nothing posted points into
// the session, which may have changed or gone by the time the message is
// read.
#pragma once

#include "common/netline/line_assembler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace roamview {

enum class LiveState : int {
  Closed = 0,
  Idle = 2,
  Login = 3,
  Start = 6,
  Stop = 7,
  Pause = 8,
  Resume = 9,
  SelectChannel = 10,
  QueryChannel = 11,
  ChatActive = 12,
};

enum class LiveMode : int { Running = 0, Stopped = 1, Paused = 2, Resumed = 3 };

// Completion codes of the live session.
enum LiveCompletion : int {
  LiveLoginRefused = 1800,
  LiveStarted = 1801,
  LiveStopped = 1802,
  LivePaused = 1803,
  LiveResumed = 1804,
  LiveChannelText = 1808,   // lParam: an owned std::string (TakeLiveText)
  LiveChannelNotice = 1809, // lParam: an owned LiveNotice (TakeLiveNotice)
  LiveAvailableAgain = 1820,
  LiveLostCode = 1821,
  LiveErrorCode = 1840,
  LiveChatLine = 1900,      // lParam: an owned std::string (TakeLiveText)
  LiveChatUsers = 1901,
};

struct LiveNotice {
  double Seconds = 0;
  int32_t Channel = 0;
  std::string Text;
};

// The receiver's side of an owned copy: takes it (and frees it with the
// returned pointer). Null stays null.
inline std::unique_ptr<LiveNotice> TakeLiveNotice(intptr_t Value) {
  return std::unique_ptr<LiveNotice>(reinterpret_cast<LiveNotice *>(Value));
}
inline std::unique_ptr<std::string> TakeLiveText(intptr_t Value) {
  return std::unique_ptr<std::string>(reinterpret_cast<std::string *>(Value));
}
// The codes whose value is an owned copy (a window that drops such a
// message unread frees it with ReleaseLiveValue).
bool LiveValueIsOwned(int Code);
void ReleaseLiveValue(int Code, intptr_t Value);

class CLiveSession {
public:
  static constexpr size_t LineBufferSize = 8192;
  enum Quality : int { High = 0, Standard = 1, LongPlay = 2, Refused = 3 };

  virtual ~CLiveSession() = default;

  void takeBytes(const char *Bytes, size_t Count);

  LiveState state() const { return m_State; }
  LiveMode mode() const { return m_Mode; }
  int quality() const { return m_Quality; }
  int32_t sessionNumber() const { return m_Session; }
  int32_t streamValue() const { return m_Stream; }
  int chatUsers() const { return m_ChatUsers; }
  const std::string &currentChannel() const { return m_CurrentChannel; }
  bool isRunning() const { return m_Mode == LiveMode::Running || m_Mode == LiveMode::Resumed; }
  // 4 high, 3 standard, 1 long play, 0 otherwise.
  int qualityCode() const;

  bool sendLogin(const std::string &Token, int RequestedQuality);
  // Each returns the send's result (or the answer it gives without sending).
  int stopLive();
  int pauseLive();
  int resumeLive();
  int selectChannel(const std::string &InfoText);
  int queryChannel(bool Ask);
  int sendChat(const std::string &Text);

protected:
  virtual bool sendLine(const std::string &Line) = 0;
  // Posts to the live owner (notices) or to the request owner (completion
  // codes, after which the request owner is forgotten). An owned value is
  // freed by the implementation when there is nobody to post it to.
  virtual void postToLiveOwner(int Code, intptr_t Value) = 0;
  virtual void postToRequestOwner(int Code, intptr_t Value) = 0;
  virtual bool fullQualityPlayback() const = 0;
  // The stream ended: the connection is closed.
  virtual void closeConnection() = 0;

  void setState(LiveState S) { m_State = S; }
  void resetSession();

private:
  bool unsolicited(std::string_view Line);
  void handleLine(std::string_view Line);
  bool grant(std::string_view Line, std::string_view Prefix, bool Resume);
  bool sendIn(LiveState S, const std::string &Line);

  NetLineAssembler m_Assembler{LineBufferSize - 1};
  LiveState m_State = LiveState::Closed;
  LiveMode m_Mode = LiveMode::Stopped;
  int m_Quality = Standard;
  int m_RequestedQuality = Standard;
  int32_t m_Session = 0, m_Stream = 0;
  int32_t m_ChannelNumber = 0;
  std::string m_CurrentChannel, m_RequestedChannel;
  int m_ChatUsers = 0;
  bool m_bLoggedIn = false;
};

} // namespace roamview
