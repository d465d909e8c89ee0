// The replies a server recording waits for, line by line. Pure: the reply
// thread hands in each line, the request thread reads the outcome.
//
// A verb succeeds when its reply ends with "." and every line before it was
// one the verb expects; an "Error (%d)" or any other line fails it even
// though "." still follows, and a refused login fails at once. While the
// movie streams, the server announces the end of the data with
// "NoMoreData:" and a "." of its own: neither answers the verb waited for.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace netsrc {

enum class ServerVerb : int32_t {
  None = 0,
  Initialize = 1,
  ReadOpenTape = 2,
  CloseTape = 3,
  GetMovieSize = 4,
  SeekSSG = 5,
  ReadSSG = 6,
  PauseSSG = 7,
  ResumeSSG = 8,
};
inline constexpr int32_t ReplyCompleted = 10;
inline constexpr int32_t ReplyFailed = 11;

class ServerReplies {
public:
  // Before the verb's line goes out: its reply is the one awaited.
  void expect(ServerVerb Verb);
  // One complete line (without its line end), on the reply thread.
  void take(std::string_view Line);
  // Nothing more can come (the connection closed): a waiting verb fails.
  void fail();
  // The verb's number while its reply is awaited, then ReplyCompleted or
  // ReplyFailed (acquire: the values below are then complete).
  int32_t state() const { return m_State.load(std::memory_order_acquire); }
  void setStreaming(bool On) { m_bStreaming.store(On, std::memory_order_release); }
  // The server said the stream reached the end of the data; cleared when
  // the stream is started again.
  bool endOfData() const { return m_bEndOfData.load(std::memory_order_acquire); }
  void clearEndOfData() { m_bEndOfData.store(false, std::memory_order_release); }

  // Values of the replies, valid once the verb that fills them completed.
  uint32_t ReadHandle = 0;
  uint32_t DataPort = 0;
  int64_t MovieSize = 0;
  // The server's number of the last "Error (%d)" line.
  uint32_t ServerError = 0;

private:
  // True when the line is what the awaited verb expects (values stored).
  bool expected(ServerVerb Verb, std::string_view Line);

  std::atomic<int32_t> m_State{0};
  std::atomic<bool> m_bStreaming{false};
  std::atomic<bool> m_bEndOfData{false};
  std::atomic<bool> m_bBadLine{false};
  bool m_bInEndNotice = false;
};

} // namespace netsrc
