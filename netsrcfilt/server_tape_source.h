// Source mode 2: a recording (tape) on a network server. The source logs in
// on the server's command port, opens the tape, asks for the movie as one
// continuous stream on a data connection of its own, and keeps what
// arrives in a chunk cache the splitter's reads are served from. A position
// the cache does not hold pauses the stream, seeks the server and resumes
// it. The name carries the login token: it is never traced or logged.
#pragma once

#include "netsrcfilt/chunk_cache.h"
#include "netsrcfilt/mpeg_headers.h"
#include "netsrcfilt/server_replies.h"
#include "netsrcfilt/socket_helper.h"
#include "netsrcfilt/stream_source.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace netsrc {

// The filter's state as the sources see it.
enum class FilterRunState : int32_t { Stopped = 0, Paused = 1, Running = 2 };

class ServerTapeSource final : public StreamSource {
public:
  // Positions up to here (the head, read again and again while the splitter
  // connects, measures and seeks) are kept apart from the cache once they
  // arrived at open, so that no seek of the stream loses them.
  static constexpr int64_t HeadBytes = 655360;

  ServerTapeSource() = default;
  ~ServerTapeSource() override { Close(); }

  int Open(const char *Name) override;
  int SetPosition(int64_t Position) override;
  int Read(BYTE *Buffer, DWORD Length, BOOL Aligned, DWORD *Actual) override;
  int64_t Size() override;
  void Close() override;
  void SetConnectPhase(int InPhase) override { m_ConnectPhase = InPhase; }
  bool ServesAtOnce(int64_t Position, DWORD Length) override;
  HRESULT Failure() const override { return m_Failure; }
  bool Held() const override { return holding(); }

  // Source control.
  void SetHold(int On) { m_Hold = On; }
  void SetGrowing(int On) { m_Growing = On; }
  void GetLength(LONGLONG *Bytes, double *Seconds);
  void SetLength(int64_t Length) { m_KnownLength = Length; }
  void SetFilterState(FilterRunState State) { m_FilterState = State; }
  // With the hold set while the filter is paused: the server stops sending.
  // Under the source lock.
  void PauseAction();

private:
  bool sendVerb(ServerVerb Verb, const std::string &Line);
  bool awaitReply(ServerVerb Verb);
  bool exchange(ServerVerb Verb, const std::string &Line) { return sendVerb(Verb, Line) && awaitReply(Verb); }
  bool refreshSize();
  bool connectTo(CSocketHelper &Socket, unsigned Port);
  void replyLoop();
  // Pauses the stream and empties the cache; false when the pause was not
  // answered.
  bool pauseStream();
  // Restarts the stream at stored position P with an empty cache.
  bool restartAt(int64_t P);
  // Up to Amount bytes more from the data connection into the cache, the
  // first chunk waited for when Wait; false when nothing came.
  bool fill(size_t Amount, bool Wait);
  // One chunk from the data connection; the count stored, 0 when nothing
  // came or hold stopped it. With Wait, nothing coming is waited out for the
  // data wait; without, the first quiet receive ends it.
  size_t fillChunk(bool Wait);
  bool scanHeaders();
  bool holding() const { return m_Hold && m_FilterState == FilterRunState::Paused; }
  // What failed when the server stopped answering: its connections closed,
  // or it fell silent (or would not stop sending) beyond the waits.
  HRESULT linkFailure() const;
  int64_t limit() const { return m_Growing ? INT64_MAX : m_KnownLength; }
  // The bytes of the head copy at P, up to Length; the count copied.
  size_t readHead(int64_t P, uint8_t *Buffer, size_t Length) const;
  // Up to Length bytes at P from the head copy or the cache, waiting for
  // nothing; the count copied.
  size_t readCached(int64_t P, uint8_t *Buffer, size_t Length);
  // Up to Length bytes at stored position P, refetching what the cache
  // lost; the count read.
  size_t readAt(int64_t P, uint8_t *Buffer, size_t Length);

  std::string m_Host;
  std::string m_Token;
  uint32_t m_Tape = 0;
  std::atomic<int> m_Hold{0};
  std::atomic<int> m_Growing{0};
  std::atomic<FilterRunState> m_FilterState{FilterRunState::Stopped};
  int m_ConnectPhase = 1;
  bool m_Streaming = false;
  bool m_Scaled = false;
  uint32_t m_Mux = 0;
  PackHeader m_First{};
  SequenceCopy m_Copy = defaultSequenceCopy();
  SectorScaling m_Sectors;
  int64_t m_Stored = 0;   // the stored position of the next read
  int64_t m_LastAsked = 0;
  int64_t m_NetPosition = 0;
  int64_t m_KnownLength = 0;
  int64_t m_PresentedLength = 0;
  HRESULT m_Failure = S_FALSE; // why the last position or read fell short

  ServerReplies m_Replies;
  CSocketHelper m_Command;
  CSocketHelper m_Data;
  std::unique_ptr<CChunkCache> m_Cache;
  std::vector<uint8_t> m_Head; // the first bytes of the stream, up to HeadBytes
  std::thread m_ReplyThread;
  std::atomic<bool> m_bRun{false};
};

} // namespace netsrc
