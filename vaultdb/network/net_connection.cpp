/*
 * Runs one request at a time over an asynchronous socket, for command lines as well as for movie
 * and index data. A request is attached, sent and received in pieces as socket notices arrive,
 * ended by whichever side finishes or fails first, and then detached. The request lock guards the
 * request pointer and its end mark, and the done event tells the waiting thread about the end.
 * Command connections split the received bytes into reply lines, while data connections fill or
 * empty a transfer buffer and also keep a queue of received blocks under its own lock.
 */
#include "vaultdb/network/net_connection.h"

#include "common/netline/command_line.h"
#include "vaultdb/network/net_codes.h"
#include "common/netline/net_settings.h"
#include "vaultdb/network/remote_data.h"

#include <cstring>

// ---- CNetConnection ---------------------------------------------------------------

CNetConnection::CNetConnection() {
  // Idle: no request, done set.
  if (!m_DoneEvent.Create(nullptr, TRUE, TRUE, nullptr))
    m_dwConstruction = NET_E_DONE_EVENT;
  else if (!m_AbortEvent.Create(nullptr, TRUE, FALSE, nullptr))
    m_dwConstruction = NET_E_ABORT_EVENT;
}

CNetConnection::~CNetConnection() {
  if (IsOpen())
    CAsyncSocket::Close();
}

void CNetConnection::SetActivity() {
  CKavoCriticalSectionLock Lock(&m_ActivityLock);
  m_dwActivity = 1;
}

// Reads and clears the flag under one lock, so activity between the two steps cannot get lost. The
// caller learns whether anything happened since it last asked.
bool CNetConnection::TakeActivity() {
  CKavoCriticalSectionLock Lock(&m_ActivityLock);
  bool Was = m_dwActivity != 0;
  m_dwActivity = 0;
  return Was;
}

// The connection keeps the pointer without owning the request, which must live until
// DetachRequest. An ended request still occupies the place: until it is detached, the next one
// gets NET_E_BUSY.
DWORD CNetConnection::AttachRequest(NetRequest *Request) {
  CKavoCriticalSectionLock Lock(&m_RequestLock);
  if (m_pRequest)
    return NET_E_BUSY;
  {
    // The activity lock is taken inside the request lock, as in endLocked. Taking them the other
    // way round elsewhere could make two threads wait for each other.
    CKavoCriticalSectionLock Activity(&m_ActivityLock);
    m_dwActivity = 0;
  }
  // The event is still set from the previous request or from construction; without the reset a
  // wait for the new request would return at once.
  m_DoneEvent.Reset();
  m_pRequest = Request;
  m_bEnded = false;
  ++m_dwSerial;
  return 0;
}

// The caller holds the request lock. The first non-zero result stays: after NET_E_SERVER_CLOSED a
// later code changes nothing, and 0 never overwrites a failure. The request remains attached, so
// only the end mark keeps later notices from working on it.
void CNetConnection::endLocked(DWORD Result) {
  if (m_pRequest && !m_bEnded && Result && !m_pRequest->Result)
    m_pRequest->Result = Result;
  m_bEnded = true;
  SetActivity();
  m_DoneEvent.Set();
}

void CNetConnection::EndRequest(DWORD Result) {
  CKavoCriticalSectionLock Lock(&m_RequestLock);
  endLocked(Result);
}

// Also ends a request that is still running, without giving it a result. Once this returns, the
// connection has no pointer to the request, and its owner may release it.
void CNetConnection::DetachRequest() {
  CKavoCriticalSectionLock Lock(&m_RequestLock);
  endLocked(0);
  m_pRequest = nullptr;
}

bool CNetConnection::IsRunning(const NetRequest *Request) {
  CKavoCriticalSectionLock Lock(&m_RequestLock);
  return m_pRequest == Request && !m_bEnded;
}

// A return of 0 means only that connecting has begun; OnConnect ends the request with the outcome.
DWORD CNetConnection::Connect(UINT Port, LPCSTR Host) {
  if (IsOpen()) {
    EndRequest();
    return NET_E_ALREADY_OPEN;
  }
  auto fail = [this](DWORD Code) {
    // The code goes into the request before the socket is closed, so the waiting thread finds the
    // reason.
    EndRequest(Code);
    Reset();
    return Code;
  };
  if (!Create(0, SOCK_STREAM, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE))
    return fail(NET_E_SOCKET_CREATE);
  BOOL KeepAlive = TRUE;
  if (!SetSockOpt(SO_KEEPALIVE, &KeepAlive, sizeof(KeepAlive)))
    return fail(NET_E_SOCKET_OPTION);
  // WSAEWOULDBLOCK is the normal answer of a non-blocking connect, not a failure.
  if (!CAsyncSocket::Connect(Host, Port) && GetLastError() != WSAEWOULDBLOCK)
    return fail(NET_E_CONNECT_START);
  return 0;
}

void CNetConnection::Reset() {
  if (IsOpen())
    CAsyncSocket::Close();
}

void CNetConnection::OnConnect(int nErrorCode) {
  CKavoCriticalSectionLock Lock(&m_RequestLock);
  if (m_pRequest && !m_bEnded)
    endLocked(nErrorCode ? NET_E_CONNECT_FAILED : 0);
}

// The order matters: the running request gets its code while the pointer is still there, then the
// abort event is set, then the pointer is dropped and the socket closed. Clearing the pointer
// first would end the wait without a reason.
void CNetConnection::OnClose(int nErrorCode) {
  CKavoCriticalSectionLock Lock(&m_RequestLock);
  if (m_pRequest && !m_bEnded)
    endLocked(NET_E_SERVER_CLOSED);
  m_AbortEvent.Set();
  m_pRequest = nullptr;
  Reset();
}

void CNetConnection::OnReceive(int nErrorCode) {
  SetActivity();
  CKavoCriticalSectionLock Lock(&m_RequestLock);
  if (nErrorCode) {
    if (m_pRequest && !m_bEnded)
      endLocked(NET_E_RECEIVE_NOTICE);
    return;
  }
  if ((!m_pRequest || m_bEnded) && !ReadsWithoutRequest()) {
    // Nobody waits for these bytes: read them and let them go.
    char Sink[0x4000];
    // At most 0x80000 bytes, or 32 full reads of 0x4000, are discarded per notice, so a steady
    // stream cannot keep the lock for good. A receive call re-enables the notice, and what is left
    // brings another one.
    int Left = 0x80000;
    while (Left > 0) {
      int Got = Receive(Sink, sizeof(Sink));
      if (Got <= 0)
        break;
      Left -= Got;
    }
    m_DoneEvent.Set();
    return;
  }
  if (DWORD Result = ProcessReceive())
    endLocked(Result);
}

void CNetConnection::OnSend(int nErrorCode) {
  SetActivity();
  CKavoCriticalSectionLock Lock(&m_RequestLock);
  if (!m_pRequest || m_bEnded)
    return;
  if (nErrorCode) {
    endLocked(NET_E_SEND_NOTICE);
    return;
  }
  if (DWORD Result = SendPending())
    endLocked(Result);
}

// ---- CNetCommandConnection ----------------------------------------------------------

DWORD CNetCommandConnection::Connect(UINT Port, LPCSTR Host) {
  DWORD Result = CNetConnection::Connect(Port, Host);
  if (Result == 0)
    m_Host = Host;
  return Result;
}

// Login flag, feature mask and lists go with the connection, so a new login is needed and lists
// handed out earlier become empty. m_Answers is not touched, because NetBrowse hands it out after
// posting the close.
void CNetCommandConnection::Reset() {
  m_State = NetReplyState{};
  m_Host.clear();
  m_Lines.clear();
  m_dwAbandoned = 0;
  m_bDatagram = false;
  CNetConnection::Reset();
}

DWORD CNetCommandConnection::OpenDatagram() {
  m_Answers.clear();
  if (IsOpen())
    CNetConnection::Reset();
  if (!Create(0, SOCK_DGRAM, FD_READ))
    return NET_E_SOCKET_CREATE;
  // Winsock refuses to send to the broadcast address unless this option is set, and the browse
  // question goes there.
  BOOL Broadcast = TRUE;
  if (!SetSockOpt(SO_BROADCAST, &Broadcast, sizeof(Broadcast))) {
    Reset();
    return NET_E_SOCKET_OPTION;
  }
  m_bDatagram = true;
  return 0;
}

// Counts replies that will still arrive though nobody waits for them. receiveLines drops lines
// until it has seen as many lone "." lines: with a count of 2, the line after the second "." is
// the first one used again.
void CNetCommandConnection::AbandonReply() { ++m_dwAbandoned; }

// Hands reading over to the calling thread. Until EndCallerReads, notices on the control thread
// only leave a mark, so two threads do not share out one reply. False means that the caller cannot
// read here.
bool CNetCommandConnection::BeginCallerReads() {
  CKavoCriticalSectionLock Lock(&m_RequestLock);
  if (m_bDatagram || !IsOpen())
    return false;
  m_bCallerReads = true;
  m_bNoticeLeft = false;
  return true;
}

void CNetCommandConnection::EndCallerReads() {
  CKavoCriticalSectionLock Lock(&m_RequestLock);
  m_bCallerReads = false;
  // A notice passed over meanwhile left its receive event waiting for a
  // receive call: bytes that came after the reply would otherwise wait
  // unnoticed for the next command.
  if (m_bNoticeLeft && IsOpen()) {
    m_bNoticeLeft = false;
    int Got = 0;
    if (DWORD Result = receiveLines(Got))
      endLocked(Result);
  }
}

bool CNetCommandConnection::ReceiveForCaller() {
  SetActivity();
  CKavoCriticalSectionLock Lock(&m_RequestLock);
  if (!IsOpen())
    return false;
  // Afterwards a count of 0 gives false, while -1 for "nothing there yet" gives true, so the
  // caller may wait and try again.
  int Got = 0;
  if (DWORD Result = receiveLines(Got)) {
    endLocked(Result);
    return false;
  }
  // Nothing although the socket was ready: the peer closed it.
  return Got != 0;
}

// Runs on the control thread with the request lock held.
DWORD CNetCommandConnection::ProcessReceive() {
  char Buffer[5120];
  if (m_bCallerReads && !m_bDatagram) {
    // The bytes stay in the socket for ReceiveForCaller, and returning 0 keeps the request
    // running.
    m_bNoticeLeft = true;
    return 0;
  }
  if (m_bDatagram) {
    int Got = Receive(Buffer, sizeof(Buffer));
    // A datagram larger than the buffer is passed over without ending the browse, so other servers
    // can still answer.
    if (Got == SOCKET_ERROR)
      return GetLastError() == WSAEWOULDBLOCK || GetLastError() == WSAEMSGSIZE ? 0 : NET_E_RECEIVE;
    std::string Name;
    // The end mark is not tested: SendPending ends the browse request as soon as the question is
    // out, and answers come after that.
    if (m_pRequest && m_pRequest->Code == NET_RQ_BROWSE &&
        netParseDiscoveryAnswer(std::string_view(Buffer, size_t(Got)), Name))
      m_Answers.push_back(std::move(Name));
    return 0;
  }
  int Got = 0;
  return receiveLines(Got);
}

// The request lock is held.
DWORD CNetCommandConnection::receiveLines(int &Got) {
  char Buffer[5120];
  Got = Receive(Buffer, sizeof(Buffer));
  if (Got == SOCKET_ERROR) {
    const bool Later = GetLastError() == WSAEWOULDBLOCK;
    Got = -1; // nothing read, and no end either
    return Later ? 0 : NET_E_RECEIVE;
  }
  // One read can hold several lines or only part of one; m_Lines keeps the unfinished part for the
  // next read.
  for (int I = 0; I < Got; ++I) {
    if (!m_Lines.take(Buffer[I]))
      continue;
    std::string_view Line = m_Lines.line();
    if (m_dwAbandoned) {
      // A line of a reply nobody waits for any more.
      if (Line == ".")
        --m_dwAbandoned;
      continue;
    }
    // Lines after the end of a reply are dropped, but they have still passed through the splitter,
    // so the next reply starts at a line boundary.
    if (!m_pRequest || m_bEnded)
      continue;
    if (m_pRequest->Code == 0) {
      // The watch of a tape open for writing: the server reports a failed
      // store outside any reply.
      uint32_t Number = 0;
      // Only the first error number is kept; later ones do not replace it.
      if (netServerErrorLine(Line, Number) && !m_pRequest->ServerError)
        m_pRequest->ServerError = Number;
      continue;
    }
    if (netProcessReplyLine(*m_pRequest, m_State, Line) == NetLineOutcome::End)
      endLocked(0);
  }
  return 0;
}

// Runs on the caller's thread (first send) or the control thread (the rest,
// at write notifications); both hold the request lock.
DWORD CNetCommandConnection::SendPending() {
  NetRequest *R = m_pRequest;
  if (!R || !R->Text || R->Length == 0)
    return 0;
  if (R->Code == NET_RQ_BROWSE) {
    // With a null host the socket class sends to the broadcast address.
    if (SendTo(R->Text, int(R->Length), netServerPort(), nullptr) == SOCKET_ERROR)
      return GetLastError() == WSAEWOULDBLOCK ? 0 : NET_E_SEND;
    R->Text = nullptr;
    R->Length = 0;
    endLocked(0);
    return 0;
  }
  int Sent = Send(R->Text, int(R->Length));
  if (Sent == SOCKET_ERROR)
    return GetLastError() == WSAEWOULDBLOCK ? 0 : NET_E_SEND;
  // The request itself records the progress: of 40 bytes with 25 sent, Text moves on by 25 and
  // Length becomes 15. The text must stay in memory until then. Sending everything does not end a
  // command; its reply does.
  R->Text += Sent;
  R->Length -= uint32_t(Sent);
  if (R->Length == 0)
    R->Text = nullptr;
  return 0;
}

// ---- CNetDataConnection -------------------------------------------------------------

void CNetDataConnection::Reset() {
  FreeBlocks();
  CNetConnection::Reset();
}

static NetTransfer *transferOf(NetRequest *R) {
  if (!R || !R->RemoteTape)
    return nullptr;
  if (R->Channel == 2)
    return R->RemoteTape->Movie.Transfer;
  if (R->Channel == 3)
    return R->RemoteTape->Index.Transfer;
  return nullptr;
}

// Runs on the control thread with the request lock held.
DWORD CNetDataConnection::ProcessReceive() {
  NetRequest *R = m_pRequest;
  if (!R || (R->Channel != 2 && R->Channel != 3))
    return NET_E_BAD_CHANNEL;
  NetTransfer *T = transferOf(R);
  if (!T || T->Received >= T->SizeToReceive)
    return 0;
  // The room left limits the read, so bytes never land behind the expected size. With 100000
  // expected and 90000 received, at most 10000 are asked for.
  uint64_t Room = T->SizeToReceive - T->Received;
  int Got = Receive(T->Buffer + T->Received, int(Room < NetSendPiece ? Room : NetSendPiece));
  if (Got == SOCKET_ERROR)
    return GetLastError() == WSAEWOULDBLOCK ? 0 : NET_E_RECEIVE;
  T->Received += uint64_t(Got);
  if (T->Received >= T->SizeToReceive)
    endLocked(0);
  return 0;
}

// Runs on the data thread (first send) or the control thread (the rest).
DWORD CNetDataConnection::SendPending() {
  NetTransfer *T = transferOf(m_pRequest);
  if (!T || T->Sent >= T->ToSend)
    return 0;
  uint64_t Left = T->ToSend - T->Sent;
  int Sent = Send(T->Buffer + T->Sent, int(Left < NetSendPiece ? Left : NetSendPiece));
  if (Sent == SOCKET_ERROR)
    return GetLastError() == WSAEWOULDBLOCK ? 0 : NET_E_SEND;
  T->Sent += uint64_t(Sent);
  // A data send has no reply to wait for here, so it ends once the socket has accepted the last
  // byte, which does not mean that the server has it.
  if (T->Sent >= T->ToSend)
    endLocked(0);
  return 0;
}

void CNetDataConnection::AppendBlock(std::vector<uint8_t> &&Bytes) {
  CKavoCriticalSectionLock Lock(&m_BlockLock);
  m_Buffered += Bytes.size();
  m_Blocks.push_back(std::move(Bytes));
}

// Copies up to Size bytes, across block borders, and returns fewer when the queue runs out. With
// blocks of 100 and 50 bytes, taking 120 uses up the first and 20 of the second, leaving
// m_FirstBlock 1, m_Consumed 20 and 30 bytes buffered.
uint64_t CNetDataConnection::Take(void *Destination, uint64_t Size) {
  CKavoCriticalSectionLock Lock(&m_BlockLock);
  uint8_t *To = static_cast<uint8_t *>(Destination);
  uint64_t Taken = 0;
  while (Taken < Size && m_FirstBlock < m_Blocks.size()) {
    std::vector<uint8_t> &Block = m_Blocks[m_FirstBlock];
    uint64_t Available = Block.size() - m_Consumed;
    uint64_t Piece = Available < Size - Taken ? Available : Size - Taken;
    std::memcpy(To + Taken, Block.data() + m_Consumed, Piece);
    Taken += Piece;
    m_Consumed += Piece;
    if (m_Consumed == Block.size()) {
      // Swapping with an empty vector releases the block's memory at once; clear would keep it.
      std::vector<uint8_t>().swap(Block);
      ++m_FirstBlock;
      m_Consumed = 0;
    }
  }
  // Used blocks stay as empty entries until the whole queue is read, which avoids moving the rest
  // forward each time.
  if (m_FirstBlock == m_Blocks.size()) {
    m_Blocks.clear();
    m_FirstBlock = 0;
  }
  m_Buffered -= Taken;
  return Taken;
}

uint64_t CNetDataConnection::Buffered() {
  CKavoCriticalSectionLock Lock(&m_BlockLock);
  return m_Buffered;
}

// The four members change together: m_Buffered must equal the sizes of the unread blocks less
// m_Consumed.
void CNetDataConnection::FreeBlocks() {
  CKavoCriticalSectionLock Lock(&m_BlockLock);
  m_Blocks.clear();
  m_FirstBlock = 0;
  m_Consumed = 0;
  m_Buffered = 0;
}
