#include "tvserver/transfer/data_ports.h"

#include "tvserver/app/server_app.h"
#include "tvserver/connection.h"
#include "tvserver/res/resource_ids.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace tvserver {

static void logSocketError(Connection *C, int Error) {
  if (!C)
    return;
  char Text[64];
  std::snprintf(Text, sizeof Text, "Socket error (%d)", Error);
  C->log(Text);
}

static void logPortClosed(Connection *C, DataKind Kind) {
  if (C)
    C->log(resourceText(Kind == DataKind::Movie ? ids::MoviePortClosed : ids::IndexPortClosed));
}

std::string refusedDataPeerText(const sockaddr_in &From) {
  char Text[96];
  std::snprintf(Text, sizeof Text, "%s: data connection refused (not this connection's peer)",
                inet_ntoa(From.sin_addr));
  return Text;
}

bool sendBlock(CAsyncSocket &Socket, const uint8_t *Data, size_t Size) {
  size_t Sent = 0;
  unsigned Waits = 0;
  while (Sent < Size) {
    int Chunk = int(std::min<size_t>(Size - Sent, 1 << 20));
    int Result = Socket.CAsyncSocket::Send(Data + Sent, Chunk);
    if (Result > 0) {
      Sent += size_t(Result);
      Waits = 0;
      continue;
    }
    if (Result == SOCKET_ERROR && CAsyncSocket::GetLastError() != WSAEWOULDBLOCK)
      return false;
    // The client reads slower than we send: give the time slice away, and
    // after a run of refusals sleep a little rather than spin.
    Sleep(++Waits < 64 ? 0 : 1);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Read side
// ---------------------------------------------------------------------------

// The streams of this thread waiting for a recording to grow, by the id of
// their poll timer. Timers and their messages belong to the thread, so no
// lock is needed.
static thread_local std::map<UINT_PTR, CSrvSendSocket *> PollingStreams;

CSrvSendSocket::~CSrvSendSocket() {
  if (PollTimerId) {
    KillTimer(nullptr, PollTimerId);
    PollingStreams.erase(PollTimerId);
  }
  if (Accepted)
    logPortClosed(Conn, Kind);
}

void CSrvSendSocket::startStreaming(HWND DatabaseClient, TapeInfo *OpenTape) {
  Window = DatabaseClient;
  Tape = OpenTape;
  Streaming = true;
  Done = false;
  discardBuffer();
  requestWrite();
}

void CSrvSendSocket::resume() {
  Done = false;
  if (Streaming)
    requestWrite();
}

void CSrvSendSocket::requestWrite() {
  // A new selection re-enables the write notification, which comes at once
  // while the socket can take bytes.
  if (!PollTimerId && m_hSocket != INVALID_SOCKET)
    AsyncSelect(FD_WRITE | FD_CLOSE);
}

void CSrvSendSocket::pollLater() {
  if (PollTimerId)
    return;
  PollTimerId = SetTimer(nullptr, 0, PollMs, &CSrvSendSocket::pollTimer);
  if (PollTimerId)
    PollingStreams[PollTimerId] = this;
  else
    requestWrite(); // no timer: look again at the next notification
}

void CALLBACK CSrvSendSocket::pollTimer(HWND, UINT, UINT_PTR Id, DWORD) {
  KillTimer(nullptr, Id);
  auto It = PollingStreams.find(Id);
  if (It == PollingStreams.end())
    return;
  CSrvSendSocket *Stream = It->second;
  PollingStreams.erase(It);
  Stream->PollTimerId = 0;
  Stream->requestWrite();
}

static DWORD readData(DataKind Kind, HWND Window, uint8_t *Buffer, size_t Count, ULONGLONG &Read, TapeInfo *Tape) {
  Read = 0;
  return Kind == DataKind::Movie ? KavoReadMovieData(Window, Buffer, DWORD(Count), 0, &Read, Tape)
                                 : KavoReadIndexInfoData(Window, Buffer, DWORD(Count), 0, &Read, Tape);
}

// Reads the next block. False when there is nothing to send now: the stream
// then either waits for a recording to grow or has ended.
bool CSrvSendSocket::refill() {
  if (Buffer.size() != BlockSize)
    Buffer.resize(BlockSize);
  ULONGLONG Read = 0;
  // The end of the data (2005) comes with the bytes before it; only the
  // count matters then. Any other failure ends the stream with its error.
  if (!readOk(readData(Kind, Window, Buffer.data(), BlockSize, Read, Tape)))
    return false;
  Length = size_t(Read);
  Position = 0;
  if (Length > 0)
    return true;

  TapeInfo *Record = nullptr;
  bool Recording = KavoGetTapeInfoLight(Window, Tape->ID, &Record) == 0 && Record->Status == 2;
  // A reader that opened before the recorder first told its sizes does not
  // follow them by itself: it takes them from the record once they grew.
  bool Grew = Recording && (Kind == DataKind::Movie
                                ? Record->assignedTotalMovieSize > Tape->assignedTotalMovieSize
                                : Record->assignedTotalIndexInfoSize > Tape->assignedTotalIndexInfoSize);
  KavoFreeTape(Window, Record);
  if (Grew)
    KavoReloadFileList(Window, Tape);
  if (Recording) {
    pollLater();
    return false;
  }
  // The recording may have ended after the read above, with bytes this
  // reader's sizes do not show yet: read once more with the final sizes.
  KavoReloadFileList(Window, Tape);
  if (!readOk(readData(Kind, Window, Buffer.data(), BlockSize, Read, Tape)))
    return false;
  Length = size_t(Read);
  if (Length > 0)
    return true;
  endOfData();
  return false;
}

bool CSrvSendSocket::readOk(DWORD Result) {
  if (Result == 0 || Result == KAVO_E_END_OF_DATA)
    return true;
  Length = Position = 0;
  Done = true;
  if (Conn) {
    Conn->databaseError(Result);
    Conn->sendLine(".");
  }
  return false;
}

void CSrvSendSocket::endOfData() {
  Done = true;
  if (!Conn)
    return;
  Conn->sendLine(Kind == DataKind::Movie ? "NoMoreData:" : "NoMoreIndex:");
  Conn->sendLine(".");
}

void CSrvSendSocket::OnSend(int nErrorCode) {
  if (nErrorCode || !Streaming || Done || Failed || PollTimerId)
    return;
  // A few blocks per notification at most, so that the connection's
  // commands get their turn in between while a fast client keeps the
  // stream from paying a notification for every block.
  size_t Budget = 4 * BlockSize;
  while (Budget > 0) {
    if (Position == Length && !refill())
      return;
    int Chunk = int(std::min({Length - Position, size_t(MaxSend), Budget}));
    int Result = CAsyncSocket::Send(Buffer.data() + Position, Chunk);
    if (Result == SOCKET_ERROR) {
      int Error = GetLastError();
      if (Error == WSAEWOULDBLOCK)
        return; // the refused send re-enabled the write notification
      logSocketError(Conn, Error);
      Failed = true;
      return;
    }
    Position += size_t(Result);
    Budget -= std::min(Budget, size_t(Result));
  }
  requestWrite();
}

bool DataPortListener::open() {
  if (!Create(0, SOCK_STREAM, FD_ACCEPT) || !Listen(1)) {
    Error = GetLastError();
    return false;
  }
  std::string Address;
  if (!GetSockName(Address, Port)) {
    Error = GetLastError();
    return false;
  }
  return true;
}

bool DataPortListener::connected() {
  if (!Connected && m_hSocket != INVALID_SOCKET)
    OnAccept(0);
  return Connected;
}

void DataPortListener::OnAccept(int nErrorCode) {
  if (nErrorCode) {
    Error = nErrorCode;
    return;
  }
  // Strangers are turned away one by one until the peer's own connection
  // comes, or nobody more is waiting.
  while (!Connected && m_hSocket != INVALID_SOCKET) {
    CAsyncSocket Incoming;
    sockaddr_in From{};
    int FromLength = sizeof From;
    if (!Accept(Incoming, reinterpret_cast<SOCKADDR *>(&From), &FromLength)) {
      if (GetLastError() != WSAEWOULDBLOCK)
        Error = GetLastError();
      return;
    }
    if (!Conn || !Conn->ownsDataPeer(ntohl(From.sin_addr.s_addr))) {
      if (Conn)
        Conn->log(refusedDataPeerText(From));
      Incoming.Close();
      continue;
    }
    if (!dataSocket().Attach(Incoming.Detach(), dataEvents())) {
      Error = GetLastError();
      return;
    }
    markAccepted();
    Connected = true;
    Close(); // one data connection per port: nobody else may come in
  }
}

// ---------------------------------------------------------------------------
// Write side
// ---------------------------------------------------------------------------

CSrvRecvSocket::~CSrvRecvSocket() {
  if (Accepted)
    logPortClosed(Conn, Kind);
}

bool CSrvRecvSocket::receiveOnce() {
  if (Ended || m_hSocket == INVALID_SOCKET)
    return false;
  if (Buffer.size() != size_t(ReceiveSize))
    Buffer.resize(ReceiveSize);
  int Got = CAsyncSocket::Receive(Buffer.data(), ReceiveSize);
  if (Got == 0) {
    Ended = true; // the client closed its side: everything has arrived
    return false;
  }
  if (Got == SOCKET_ERROR) {
    int Error = GetLastError();
    if (Error == WSAEWOULDBLOCK)
      return false;
    Ended = true;
    logSocketError(Conn, Error);
    return false;
  }
  ULONGLONG Written = 0;
  DWORD Result = Kind == DataKind::Movie ? KavoWriteMovieData(Window, Buffer.data(), DWORD(Got), 0, &Written, Tape)
                                         : KavoWriteIndexInfoData(Window, Buffer.data(), DWORD(Got), 0, &Written, Tape);
  // The database reports the true count written, also when it fails, so
  // the total always matches what the tape holds.
  Total += Written;
  if (Result != 0 && Conn)
    Conn->writeError(Result);
  return true;
}

void CSrvRecvSocket::OnReceive(int nErrorCode) {
  if (nErrorCode) {
    logSocketError(Conn, nErrorCode);
    return;
  }
  receiveOnce();
}

} // namespace tvserver
