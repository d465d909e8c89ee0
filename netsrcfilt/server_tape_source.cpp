#include "netsrcfilt/server_tape_source.h"

#include "common/netline/command_line.h"
#include "common/netline/line_assembler.h"
#include "common/netline/net_settings.h"
#include "netsrcfilt/source_name.h"
#include "netsrcfilt/source_waits.h"
#include "netsrcfilt/synthetic_stream.h"
#include "platform/kernel/kernel.h"

#include <algorithm>

namespace netsrc {

namespace {
constexpr size_t OpenFill = CChunkCache::ChunkBytes * CChunkCache::ChunkCount;
constexpr size_t PositionFill = 786432;
constexpr size_t HeaderScanBytes = 102400;
} // namespace

bool ServerTapeSource::connectTo(CSocketHelper &Socket, unsigned Port) {
  sockaddr_in Address;
  return Socket.Create(SOCK_STREAM) && CSocketHelper::MakeAddress(m_Host.c_str(), Port, &Address) &&
         Socket.Connect(Address);
}

HRESULT ServerTapeSource::linkFailure() const {
  if (m_Command.peerClosed() || m_Data.peerClosed())
    return HRESULT_FROM_WIN32(WSAECONNRESET);
  // A tape still being recorded is quiet while nothing new is written.
  return m_Growing ? S_FALSE : HRESULT_FROM_WIN32(WSAETIMEDOUT);
}

void ServerTapeSource::replyLoop() {
  NetLineAssembler Lines;
  char Bytes[255];
  while (m_bRun.load()) {
    const int Got = m_Command.Receive(Bytes, sizeof(Bytes), sourceWaits().SilenceMs);
    for (int I = 0; I < Got; ++I)
      if (Lines.take(Bytes[I]))
        m_Replies.take(Lines.line());
    if (Got == 0 && m_Command.peerClosed()) {
      // Nothing more can answer: a verb waiting now or later fails at once.
      m_Replies.fail();
      Sleep(1);
    }
  }
}

bool ServerTapeSource::sendVerb(ServerVerb Verb, const std::string &Line) {
  m_Replies.expect(Verb);
  if (m_Command.peerClosed() ||
      m_Command.Send(Line.data(), int(Line.size()), sourceWaits().SendMs) != int(Line.size())) {
    m_Replies.fail();
    return false;
  }
  return true;
}

bool ServerTapeSource::awaitReply(ServerVerb Verb) {
  const DWORD Start = GetTickCount();
  while (m_Replies.state() == int32_t(Verb)) {
    if (m_Command.peerClosed() || GetTickCount() - Start >= sourceWaits().ReplyMs) {
      m_Replies.fail();
      break;
    }
    Sleep(1);
  }
  return m_Replies.state() == ReplyCompleted;
}

int ServerTapeSource::Open(const char *Name) {
  Close();
  const auto Parsed = parseServerTapeName(Name ? Name : "");
  // A token with a line end in it would put a verb of its own on the line.
  if (!Parsed || Parsed->Tape == 0 || netCheckLineText(Parsed->Token) != 0)
    return 1;
  m_Host = Parsed->Host;
  m_Token = Parsed->Token;
  m_Streaming = false;
  m_Replies.clearEndOfData();
  m_Stored = m_LastAsked = m_NetPosition = m_KnownLength = m_PresentedLength = 0;
  m_Failure = S_FALSE;
  m_Sectors = SectorScaling();
  m_Cache = std::make_unique<CChunkCache>();

  if (!connectTo(m_Command, netServerPort()))
    return Close(), 1;
  m_bRun = true;
  m_ReplyThread = std::thread([this] { replyLoop(); });
  if (!exchange(ServerVerb::Initialize, netline::login(m_Token)) ||
      !exchange(ServerVerb::ReadOpenTape, netline::readOpenTape(int32_t(Parsed->Tape))))
    return Close(), 1;
  // The tape is open on the server from here: Close must close it.
  m_Tape = Parsed->Tape;
  if (!connectTo(m_Data, m_Replies.DataPort) || !refreshSize())
    return Close(), 1;
  if (!sendVerb(ServerVerb::ReadSSG, netline::streamMovie(m_Replies.ReadHandle)))
    return Close(), 1;
  m_Streaming = true;
  m_Replies.setStreaming(true);
  if (!awaitReply(ServerVerb::ReadSSG))
    return Close(), 1;
  fill(OpenFill, true);
  // The head is kept for the reads that come back to it after a seek (the
  // splitter reads the tail for the duration, then walks from the start):
  // each seek of the stream costs its drains, which a player already
  // running on the clock shows as late pictures.
  m_Head.resize(size_t(std::min<int64_t>(HeadBytes, m_KnownLength)));
  m_Head.resize(m_Cache->ReadKeyed(0, m_Head.data(), m_Head.size()));
  if (!scanHeaders())
    return Close(), 1;
  if (m_Growing) {
    m_PresentedLength = assumedLength(m_First);
    m_KnownLength = m_Scaled ? m_PresentedLength / int64_t(Mpeg1PresentedSector) * int64_t(Mpeg1SectorBytes)
                             : m_PresentedLength;
  } else {
    m_PresentedLength = m_Scaled ? SectorScaling::presentedLength(m_KnownLength) : m_KnownLength;
  }
  m_Mux = muxRate(m_First);
  return 0;
}

bool ServerTapeSource::refreshSize() {
  if (!exchange(ServerVerb::GetMovieSize, netline::getMovieSize(int32_t(m_Tape))))
    return false;
  m_KnownLength = m_Replies.MovieSize;
  return true;
}

bool ServerTapeSource::scanHeaders() {
  const auto ReadHead = [this](int64_t Position, uint8_t *Buffer, size_t Length) -> size_t {
    if (Position < 0 || Position >= int64_t(HeaderScanBytes))
      return 0;
    Length = std::min(Length, size_t(int64_t(HeaderScanBytes) - Position));
    return readHead(Position, Buffer, Length);
  };
  if (!scanStreamHeaders(ReadHead, &m_First, &m_Copy))
    return false;
  m_Scaled = kindOf(m_First) == PackKind::Mpeg1;
  return true;
}

size_t ServerTapeSource::fillChunk(bool Wait) {
  const int64_t End = limit();
  if (m_NetPosition < 0 || m_NetPosition >= End)
    return 0;
  // Received straight into the ring: the bytes are copied once more only
  // into the reader's buffer.
  uint8_t *Space = m_Cache->WriteSpace();
  if (!Space)
    return 0;
  const size_t Want = size_t(std::min<int64_t>(CChunkCache::ChunkBytes, End - m_NetPosition));
  size_t Got = 0;
  const DWORD Start = GetTickCount();
  while (Got < Want && !holding()) {
    const int N = m_Data.Receive(Space + Got, int(Want - Got), sourceWaits().SilenceMs);
    // A server that trickles its bytes ends the chunk after the data wait
    // too: no chunk takes longer, whatever comes.
    if (N > 0) {
      Got += size_t(N);
      if (GetTickCount() - Start >= sourceWaits().DataMs)
        break;
      continue;
    }
    // A quiet receive ends a chunk that has bytes (they are all there is
    // for now, on a tape being written) and, once the server said the data
    // ended, any chunk. Only a receive that brought nothing pauses: a
    // pause per receive would cap the rate.
    if (Got > 0 || !Wait || m_Replies.endOfData() || m_Data.peerClosed() ||
        GetTickCount() - Start >= sourceWaits().DataMs)
      break;
    Sleep(1);
  }
  // What arrived is kept even when the chunk is not full: those bytes left
  // the socket and would otherwise be lost to every later read.
  if (Got == 0 || !m_Cache->Commit(m_NetPosition, Got))
    return 0;
  m_NetPosition += int64_t(Got);
  return Got;
}

bool ServerTapeSource::fill(size_t Amount, bool Wait) {
  bool Any = false;
  for (size_t N = Amount / CChunkCache::ChunkBytes; N > 0 && m_Cache->FreeBytes() > 0; --N) {
    // Only the first chunk is waited for; the rest is what has come.
    const size_t Got = fillChunk(Wait && !Any);
    if (Got == 0)
      break;
    Any = true;
  }
  return Any;
}

bool ServerTapeSource::pauseStream() {
  if (!sendVerb(ServerVerb::PauseSSG, netline::pauseMovie(m_Replies.ReadHandle)))
    return false;
  // Where the stream stands is no longer known: the next bytes come after a seek.
  m_NetPosition = -1;
  // Each drain ends after the data wait even if the server keeps sending:
  // the caller (GetLength on the player's window thread, a seek) is never
  // held longer. A server that does not stop has not paused.
  const bool Quiet = m_Data.Drain(sourceWaits().SilenceMs, sourceWaits().DataMs);
  m_Cache->Reset();
  if (!awaitReply(ServerVerb::PauseSSG))
    return false;
  // Bytes the server sent before it took the pause.
  const bool Stopped = m_Data.Drain(sourceWaits().SilenceMs, sourceWaits().DataMs);
  m_Cache->Reset();
  return Quiet || Stopped;
}

bool ServerTapeSource::restartAt(int64_t P) {
  if (m_Streaming && !pauseStream())
    return false;
  if (holding())
    return false;
  m_Replies.clearEndOfData();
  if (!exchange(ServerVerb::SeekSSG, netline::seekData(false, m_Replies.ReadHandle, 0, P)))
    return false;
  const bool Resumed = m_Streaming ? exchange(ServerVerb::ResumeSSG, netline::resumeMovie(m_Replies.ReadHandle))
                                   : exchange(ServerVerb::ReadSSG, netline::streamMovie(m_Replies.ReadHandle));
  if (!Resumed)
    return false;
  m_Streaming = true;
  m_Replies.setStreaming(true);
  m_Cache->Reset();
  m_NetPosition = P;
  return true;
}

int ServerTapeSource::SetPosition(int64_t Position) {
  m_Failure = S_FALSE;
  if (m_Tape == 0)
    return 1;
  const int64_t P = m_Scaled ? m_Sectors.map(Position) : Position;
  m_LastAsked = Position;
  if (P < 0 || P > m_KnownLength) {
    // Accepted, and nothing is there: the read that follows brings no
    // bytes rather than those of the position before.
    if (!m_Growing || !refreshSize() || P < 0 || P > m_KnownLength) {
      m_Stored = P < 0 ? limit() : P;
      return 0;
    }
  }
  if (holding())
    return 1;
  m_Stored = P;
  if (m_ConnectPhase || P < int64_t(m_Head.size()))
    return 0;
  const bool Cached = m_Cache->Contains(P);
  if (Cached) {
    if (P <= HeadBytes)
      return 0;
    if (m_Cache->CurrentPosition() != P)
      m_Cache->AdvanceTo(P);
  } else if (m_Cache->Holds(P)) {
    // Behind the reader and still in the ring: read by key. Topping the
    // cache up now could reuse the very chunk that holds it.
    return 0;
  } else if (P != m_NetPosition && !restartAt(P)) {
    m_Failure = linkFailure();
    return 1;
  }
  // With the bytes asked for at hand, the top-up takes what has come and
  // waits for nothing: a server fallen silent costs the reads it still
  // has bytes for no wait each.
  fill(PositionFill, !Cached);
  return 0;
}

// Sequential reading while the server's bytes keep arriving: setting the
// position tops the ring up (one whole chunk per receive, PositionFill or
// the ring's free room at most, up to the tape's end) and the read takes
// from the ring, then whole chunks more while it falls short. All of that
// must be in the socket already. Anything else (a seek, a tape being
// recorded, MPEG-1 sector scaling, the head read by key, too few bytes
// arrived) may wait and is left to the queue's thread.
bool ServerTapeSource::ServesAtOnce(int64_t Position, DWORD Length) {
  // Answered from the synthetic stream, or refused at once.
  if (m_Tape == 0 || m_ConnectPhase || holding())
    return true;
  if (m_Scaled || m_Growing || Position <= HeadBytes || Position > m_KnownLength || m_NetPosition < 0)
    return false;
  if (m_Cache->CurrentPosition() != Position && Position != m_NetPosition)
    return false;
  const int64_t Chunk = int64_t(CChunkCache::ChunkBytes);
  const int64_t Left = m_KnownLength - m_NetPosition;
  const int64_t Fill = std::min({int64_t(PositionFill), int64_t(m_Cache->FreeBytes()), Left});
  const int64_t Ahead = m_NetPosition + Fill - Position;
  const int64_t Short = std::min<int64_t>(Length, m_KnownLength - Position) - Ahead;
  const int64_t More = Short > 0 ? std::min((Short + Chunk - 1) / Chunk * Chunk, Left - Fill) : 0;
  return int64_t(m_Data.Pending()) >= Fill + More;
}

size_t ServerTapeSource::readHead(int64_t P, uint8_t *Buffer, size_t Length) const {
  if (P < 0 || P >= int64_t(m_Head.size()))
    return 0;
  const size_t Count = std::min(Length, m_Head.size() - size_t(P));
  std::copy_n(m_Head.begin() + std::ptrdiff_t(P), Count, Buffer);
  return Count;
}

size_t ServerTapeSource::readCached(int64_t P, uint8_t *Buffer, size_t Length) {
  if (const size_t Got = readHead(P, Buffer, Length))
    return Got;
  if (P > HeadBytes && m_Cache->Contains(P)) {
    if (m_Cache->CurrentPosition() != P)
      m_Cache->AdvanceTo(P);
    return m_Cache->ReadSequential(Buffer, Length);
  }
  // The head of a tape shorter than it, or bytes behind the reader that the
  // ring still holds: read where they lie, consuming nothing.
  return m_Cache->ReadKeyed(P, Buffer, Length);
}

size_t ServerTapeSource::readAt(int64_t P, uint8_t *Buffer, size_t Length) {
  size_t Done = 0;
  bool Restarted = false;
  while (Done < Length && P < limit()) {
    const size_t Got = readCached(P, Buffer + Done, Length - Done);
    if (Got > 0) {
      Done += Got;
      P += int64_t(Got);
      Restarted = false;
      continue;
    }
    if (holding())
      break;
    if (P == m_NetPosition) {
      // The next bytes of the data connection. A ring full of bytes before
      // them that nobody will read sequentially any more makes way.
      if (m_Cache->FreeBytes() == 0)
        m_Cache->Reset();
      if (fillChunk(true) > 0)
        continue;
      // Nothing came: the end of what the server has (a tape being
      // recorded, the end it announced), or a server gone or silent.
      if (!m_Replies.endOfData() && !holding())
        m_Failure = linkFailure();
      break;
    }
    // The cache lost these bytes (overwritten, or never fetched): ask the
    // server for them again, once per stretch that came back empty.
    if (Restarted || !restartAt(P)) {
      if (!holding())
        m_Failure = linkFailure();
      break;
    }
    Restarted = true;
  }
  return Done;
}

int ServerTapeSource::Read(BYTE *Buffer, DWORD Length, BOOL, DWORD *Actual) {
  *Actual = 0;
  m_Failure = S_FALSE;
  if (m_Tape == 0)
    return 1;
  if (m_ConnectPhase) {
    const std::span<uint8_t> Destination(Buffer, Length);
    const StreamParams Params = streamParams(m_Copy);
    if (m_LastAsked + int64_t(Length) == m_KnownLength)
      buildTail(m_First, Params, Destination, m_PresentedLength);
    else
      buildWhole(m_First, Params, m_LastAsked == 0 ? 0 : m_Stored, Destination);
    *Actual = Length;
    return 0;
  }
  if (holding())
    return 1;
  const size_t Got = readAt(m_Stored, Buffer, Length);
  m_Stored += int64_t(Got);
  *Actual = DWORD(Got);
  return Got > 0 || m_Stored >= limit() ? 0 : 1;
}

int64_t ServerTapeSource::Size() {
  if (m_Tape == 0)
    return 0;
  return m_PresentedLength;
}

void ServerTapeSource::GetLength(LONGLONG *Bytes, double *Seconds) {
  if (m_Tape == 0)
    return;
  if ((m_Growing || m_KnownLength == 0) && !refreshSize())
    return;
  *Bytes = m_KnownLength;
  const int64_t Shown = m_Scaled ? SectorScaling::presentedLength(m_KnownLength) : m_KnownLength;
  *Seconds = m_Mux != 0 ? double(Shown) / 50.0 / double(m_Mux) : 0.0;
}

void ServerTapeSource::PauseAction() {
  if (holding() && m_Tape != 0 && m_Streaming)
    pauseStream();
}

void ServerTapeSource::Close() {
  // A stream that would not pause leaves the handle to the server, which
  // forgets it with the connection.
  if (m_Tape != 0 && (!m_Streaming || pauseStream()))
    exchange(ServerVerb::CloseTape, netline::closeTape(m_Replies.ReadHandle));
  m_Tape = 0;
  m_Streaming = false;
  m_Replies.setStreaming(false);
  m_bRun = false;
  if (m_ReplyThread.joinable())
    m_ReplyThread.join();
  m_Command.Close();
  m_Data.Close();
  m_Cache.reset();
  m_Head.clear();
  // The token goes with the connection.
  std::fill(m_Token.begin(), m_Token.end(), '\0');
  m_Token.clear();
}

} // namespace netsrc
