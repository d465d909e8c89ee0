#include "vaultdb/network/net_session.h"

#include "vaultdb/network/net_codes.h"
#include "common/netline/net_settings.h"
#include "vaultdb/network/remote_data.h"

#include <algorithm>
#include <atomic>

// What a session shares with its threads. A thread that does not end when
// the session is destroyed keeps this alive until it does.
struct CNetSession::Shared {
  CKavoEvent StartEvent;
  CKavoCriticalSection CommandLock;
  std::atomic<CNetCommandConnection *> Command{nullptr};
  HANDLE Threads[3] = {};
  DWORD ThreadIds[3] = {};
};

namespace {
enum ThreadKind { ControlThread = 0, MovieThread = 1, IndexThread = 2 };
struct ThreadStart {
  std::shared_ptr<CNetSession::Shared> S;
  int Which;
};
} // namespace


static bool isCloseCode(DWORD Code) {
  return Code == NET_RQ_CLOSE_DATAGRAM || Code == NET_RQ_CLOSE || Code == NET_RQ_MOVIE_CLOSE ||
         Code == NET_RQ_INDEX_CLOSE;
}
static bool isConnectCode(DWORD Code) {
  return Code == NET_RQ_OPEN_DATAGRAM || Code == NET_RQ_CONNECT || Code == NET_RQ_MOVIE_CONNECT ||
         Code == NET_RQ_INDEX_CONNECT;
}
// Requests whose text the caller's thread sends at once.
static bool isSentByCaller(DWORD Code) {
  return Code == NET_RQ_BROWSE || (Code >= NET_RQ_LOGIN && Code <= NET_RQ_GET_FUNCTION) ||
         (Code >= NET_RQ_CREATE_TAPE && Code <= NET_RQ_SET_RECORD_DATE) ||
         (Code >= NET_RQ_READ_OPEN && Code <= 0x40A) ||
         (Code >= NET_RQ_WRITE_OPEN && Code <= NET_RQ_WRITE_CLOSE) || Code == NET_RQ_MOVIE_SEND ||
         Code == NET_RQ_INDEX_SEND;
}
static bool isCommandCode(DWORD Code) { return Code >= NET_RQ_LOGIN && Code <= NET_RQ_WRITE_CLOSE; }

// ---- The control thread ---------------------------------------------------------------

static NetStream &streamOf(NetRemoteTape &T, DWORD Code) { return Code >= NET_RQ_INDEX_CREATE ? T.Index : T.Movie; }

// The data connections of an opened tape, made, connected, closed and
// deleted on the control thread, which receives their notifications.
static void serveData(DWORD Code, DWORD Serial, LPARAM L) {
  switch (Code) {
  case NET_RQ_MOVIE_CREATE:
  case NET_RQ_INDEX_CREATE:
  case NET_RQ_MOVIE_DELETE:
  case NET_RQ_INDEX_DELETE: {
    auto *T = reinterpret_cast<NetRemoteTape *>(L);
    NetStream &Stream = streamOf(*T, Code);
    delete Stream.Connection;
    Stream.Connection = nullptr;
    if (Code == NET_RQ_MOVIE_CREATE || Code == NET_RQ_INDEX_CREATE) {
      auto *C = new (std::nothrow) CNetDataConnection;
      if (C && C->ConstructionResult() == 0)
        Stream.Connection = C;
      else
        delete C;
    }
    Stream.Created.Set();
    return;
  }
  default:
    break;
  }
  auto *R = reinterpret_cast<NetRequest *>(L);
  if (!R || !R->RemoteTape)
    return;
  NetStream &Stream = streamOf(*R->RemoteTape, Code);
  CNetDataConnection *C = Stream.Connection;
  if (!C)
    return;
  CKavoCriticalSectionLock Lock(&C->RequestLock());
  if (C->CurrentRequest() != R || C->Serial() != Serial)
    return;
  if (Code == NET_RQ_MOVIE_CONNECT || Code == NET_RQ_INDEX_CONNECT) {
    C->Connect(Stream.Port, R->RemoteTape->Host.c_str());
    return;
  }
  if (Code == NET_RQ_MOVIE_CLOSE || Code == NET_RQ_INDEX_CLOSE) {
    C->Reset();
    C->EndRequest();
    return;
  }
  C->EndRequest(NET_E_UNKNOWN_CODE);
}

static void serveControl(CNetSession::Shared &S, WPARAM W, LPARAM L) {
  DWORD Code = DWORD(W & 0xFFFF);
  DWORD Serial = DWORD(uint64_t(W) >> 32);
  if (Code >= NET_RQ_MOVIE_CREATE) {
    serveData(Code, Serial, L);
    return;
  }
  CNetCommandConnection *C = S.Command.load();
  if (!C)
    return;
  auto *R = reinterpret_cast<NetRequest *>(L);
  if (!R) {
    // A reset asked for without a request (a command line left half-sent).
    if (Code == NET_RQ_CLOSE)
      C->Reset();
    return;
  }
  CKavoCriticalSectionLock Lock(&C->RequestLock());
  // The request may have timed out and gone; a new one may even sit at the
  // same address, which the serial tells apart.
  if (C->CurrentRequest() != R || C->Serial() != Serial)
    return;
  switch (Code) {
  case NET_RQ_OPEN_DATAGRAM:
    C->EndRequest(C->OpenDatagram());
    return;
  case NET_RQ_CLOSE_DATAGRAM:
  case NET_RQ_CLOSE:
    C->Reset();
    C->EndRequest();
    return;
  case NET_RQ_CONNECT:
    C->Connect(netServerPort(), R->Text);
    return;
  default:
    C->EndRequest(NET_E_UNKNOWN_CODE);
    return;
  }
}

static DWORD WINAPI controlThreadMain(LPVOID Parameter) {
  std::unique_ptr<ThreadStart> Start(static_cast<ThreadStart *>(Parameter));
  CNetSession::Shared &S = *Start->S;
  AfxSocketInit();
  auto *Command = new CNetCommandConnection;
  if (DWORD Failure = Command->ConstructionResult()) {
    delete Command;
    return Failure;
  }
  S.Command = Command;
  MSG Message;
  PeekMessage(&Message, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue exists from here on
  S.StartEvent.Set();
  while (GetMessage(&Message, nullptr, 0, 0) > 0) {
    if (Message.message == WM_NET_REQUEST && !Message.hwnd) {
      serveControl(S, Message.wParam, Message.lParam);
      continue;
    }
    TranslateMessage(&Message);
    DispatchMessage(&Message);
  }
  Command->Reset();
  S.Command = nullptr;
  delete Command;
  return 0;
}

static DWORD WINAPI dataThreadMain(LPVOID Parameter) {
  std::unique_ptr<ThreadStart> Start(static_cast<ThreadStart *>(Parameter));
  CNetSession::Shared &S = *Start->S;
  MSG Message;
  PeekMessage(&Message, nullptr, 0, 0, PM_NOREMOVE);
  S.StartEvent.Set();
  while (GetMessage(&Message, nullptr, 0, 0) > 0) {
    if (Message.message == WM_NET_REQUEST && !Message.hwnd) {
      netRunStreamStep(DWORD(Message.wParam & 0xFFFF), reinterpret_cast<NetRemoteTape *>(Message.lParam));
      continue;
    }
    TranslateMessage(&Message);
    DispatchMessage(&Message);
  }
  return 0;
}

// ---- CNetSession -------------------------------------------------------------------------

CNetSession::CNetSession(bool BrowseOnly) : m_pShared(std::make_shared<Shared>()) {
  if (!m_pShared->StartEvent.Create(nullptr, TRUE, FALSE, nullptr)) {
    m_dwStart = NET_E_START_EVENT;
    return;
  }
  m_dwStart = startThread(ControlThread, NET_E_CONTROL_THREAD_START, NET_E_CONTROL_THREAD_SILENT,
                          NET_E_CONTROL_THREAD_ENDED);
  if (m_dwStart || BrowseOnly)
    return;
  m_pShared->StartEvent.Reset();
  m_dwStart = startThread(MovieThread, NET_E_MOVIE_THREAD_START, NET_E_MOVIE_THREAD_SILENT,
                          NET_E_MOVIE_THREAD_ENDED);
  if (m_dwStart)
    return;
  m_pShared->StartEvent.Reset();
  m_dwStart = startThread(IndexThread, NET_E_INDEX_THREAD_START, NET_E_INDEX_THREAD_SILENT,
                          NET_E_INDEX_THREAD_ENDED);
}

DWORD CNetSession::startThread(int Which, DWORD StartFailure, DWORD Silent, DWORD EndedQuietly) {
  auto *Start = new ThreadStart{m_pShared, Which};
  DWORD Id = 0;
  HANDLE Thread = CreateThread(nullptr, 0, Which == ControlThread ? controlThreadMain : dataThreadMain,
                               Start, 0, &Id);
  if (!Thread) {
    delete Start;
    return StartFailure;
  }
  m_pShared->Threads[Which] = Thread;
  m_pShared->ThreadIds[Which] = Id;
  // The start report, or the thread's end if it gives up before reporting.
  HANDLE Waits[2] = {m_pShared->StartEvent.GetHandle(), Thread};
  DWORD Wait = WaitForMultipleObjects(2, Waits, FALSE, 30000);
  if (Wait == WAIT_OBJECT_0)
    return 0;
  DWORD ExitCode = STILL_ACTIVE;
  GetExitCodeThread(Thread, &ExitCode);
  if (ExitCode == STILL_ACTIVE)
    return Silent;
  return ExitCode == 0 ? EndedQuietly : ExitCode;
}

CNetSession::~CNetSession() {
  Shared &S = *m_pShared;
  for (int Which : {IndexThread, MovieThread, ControlThread})
    if (S.Threads[Which])
      PostThreadMessage(S.ThreadIds[Which], WM_QUIT, 0, 0);
  for (int Which : {IndexThread, MovieThread, ControlThread}) {
    if (!S.Threads[Which])
      continue;
    // A thread that does not end keeps the shared part alive and is left
    // to end by itself.
    WaitForSingleObject(S.Threads[Which], 30000);
    CloseHandle(S.Threads[Which]);
    S.Threads[Which] = nullptr;
  }
}

CNetCommandConnection *CNetSession::Command() const { return m_pShared->Command.load(); }
CKavoCriticalSection &CNetSession::CommandLock() { return m_pShared->CommandLock; }
DWORD CNetSession::ControlThreadId() const { return m_pShared->ThreadIds[ControlThread]; }
DWORD CNetSession::DataThreadId(DWORD Channel) const {
  return m_pShared->ThreadIds[Channel == 3 ? IndexThread : MovieThread];
}

// ---- Requests -----------------------------------------------------------------------------

// After a wait gave up on a command: its reply, if the server still sends
// one, must not be read as the answer to the next command. Decided under the
// request lock, so a reply that completed just now is not counted twice.
static void abandonCommand(CNetSession *Session, CNetCommandConnection *C, NetRequest *Request,
                           uint32_t FullLength) {
  CKavoCriticalSectionLock Lock(&C->RequestLock());
  if (!isCommandCode(Request->Code) || !C->IsRunning(Request))
    return;
  if (Request->Length == 0) {
    C->AbandonReply();
  } else if (Request->Length < FullLength) {
    // Only part of the line went out: the rest would run into the next
    // command on the server, so the connection is closed instead.
    PostThreadMessage(Session->ControlThreadId(), WM_NET_REQUEST, NET_RQ_CLOSE, 0);
  }
  C->DetachRequest();
}

static DWORD waitNetRequest(CNetConnection *C, NetRequest *Request, DWORD Timeout, HANDLE EndEvent) {
  HANDLE Waits[3] = {C->AbortEvent(), C->DoneEvent(), EndEvent};
  DWORD Count = EndEvent ? 3 : 2;
  for (;;) {
    DWORD Wait = WaitForMultipleObjects(Count, Waits, FALSE, Timeout);
    if (Wait == WAIT_TIMEOUT) {
      // The limit is on silence: any notification since the last look counts.
      if (C->TakeActivity())
        continue;
      return NET_E_TIMEOUT;
    }
    if (Wait == WAIT_OBJECT_0)
      return isCloseCode(Request->Code) ? 0 : uint32_t(NET_E_ABORTED);
    if (Wait == WAIT_OBJECT_0 + 1)
      return 0;
    if (Wait == WAIT_OBJECT_0 + 2) {
      if (Request->Code == NET_RQ_READ_SSG || Request->Code == NET_RQ_READ_SSX)
        WaitForMultipleObjects(2, Waits, FALSE, netTime(5000));
      return NET_E_STREAM_ENDED;
    }
    return NET_E_WAIT_FAILED;
  }
}

// The wait of a command the caller sent, reading its reply on this thread
// (see CNetCommandConnection::BeginCallerReads). The same ends as
// waitNetRequest's: done, aborted, or silent for Timeout; a look at the
// events between waits of at most AbortLookMs keeps an abort from waiting
// for the silence limit. At the end of the stream it leaves the rest to
// waitNetRequest and the control thread's close notice.
static DWORD readCommandReply(CNetCommandConnection *C, NetRequest *Request, DWORD Timeout) {
  constexpr DWORD AbortLookMs = 50;
  HANDLE Waits[2] = {C->AbortEvent(), C->DoneEvent()};
  DWORD Silent = 0;
  for (;;) {
    DWORD Wait = WaitForMultipleObjects(2, Waits, FALSE, 0);
    if (Wait == WAIT_OBJECT_0)
      return isCloseCode(Request->Code) ? 0 : uint32_t(NET_E_ABORTED);
    if (Wait == WAIT_OBJECT_0 + 1)
      return 0;
    if (Timeout != INFINITE && Silent >= Timeout)
      return NET_E_TIMEOUT;
    const DWORD Slice = Timeout == INFINITE ? AbortLookMs : std::min(AbortLookMs, Timeout - Silent);
    WSAPOLLFD Socket{C->m_hSocket, POLLRDNORM, 0};
    const int Ready = WSAPoll(&Socket, 1, INT(Slice));
    if (Ready < 0 || (Socket.revents & POLLNVAL))
      return waitNetRequest(C, Request, Timeout, nullptr);
    if (Ready == 0) {
      Silent += Slice;
      continue;
    }
    Silent = 0;
    if (!C->ReceiveForCaller())
      return waitNetRequest(C, Request, Timeout, nullptr);
  }
}

DWORD PostNetRequest(CNetSession *Session, DWORD Channel, DWORD Code, NetRequest *Request,
                     DWORD Timeout, std::string_view Text) {
  if (!Session)
    return NET_E_NO_SESSION;
  if (!Request)
    return NET_E_MISSING_ARGUMENT;
  CNetConnection *C = nullptr;
  CKavoCriticalSection *ChannelLockSection = nullptr;
  HANDLE EndEvent = nullptr;
  NetRemoteTape *Tape = Request->RemoteTape;
  if (Channel == 1) {
    C = Session->Command();
    ChannelLockSection = &Session->CommandLock();
    // A read request of a stream also ends when its stream ends.
    if (Tape && (Code == NET_RQ_READ_SSG || Code == NET_RQ_READ_SSX))
      EndEvent = (Code == NET_RQ_READ_SSG ? Tape->Movie : Tape->Index).Ended.GetHandle();
  } else if ((Channel == 2 || Channel == 3) && Tape) {
    NetStream &Stream = Channel == 2 ? Tape->Movie : Tape->Index;
    C = Stream.Connection;
    ChannelLockSection = &Stream.ChannelLock;
    if (Code == NET_RQ_MOVIE_RECEIVE || Code == NET_RQ_MOVIE_SEND || Code == NET_RQ_INDEX_RECEIVE ||
        Code == NET_RQ_INDEX_SEND)
      EndEvent = Stream.Ended.GetHandle();
  } else {
    return NET_E_BAD_CHANNEL;
  }
  if (!C)
    return NET_E_NOT_OPEN;
  if (isConnectCode(Code))
    C->ClearAbort();
  if (isCloseCode(Code)) {
    C->SetAbort();
    C->DetachRequest();
  }

  CKavoCriticalSectionLock ChannelLock(ChannelLockSection);
  if (!isConnectCode(Code) && !isCloseCode(Code) && !C->IsOpen())
    return NET_E_NOT_OPEN;
  std::string Buffer(Text);
  Request->Code = Code;
  Request->Channel = Channel;
  Request->Text = Buffer.empty() ? nullptr : Buffer.c_str();
  Request->Length = uint32_t(Buffer.size());
  if (DWORD Busy = C->AttachRequest(Request))
    return Busy;
  const DWORD Serial = C->Serial();

  // A command whose reply only its own lines end is read here.
  auto *Command = Channel == 1 && isCommandCode(Code) && isSentByCaller(Code) && !EndEvent
                      ? static_cast<CNetCommandConnection *>(C)
                      : nullptr;
  if (Command && !Command->BeginCallerReads())
    Command = nullptr;
  if (isSentByCaller(Code)) {
    CKavoCriticalSectionLock Lock(&C->RequestLock());
    if (DWORD Result = C->SendPending())
      C->EndRequest(Result);
  } else {
    DWORD Thread = Channel == 1 || Code == NET_RQ_MOVIE_CONNECT || Code == NET_RQ_MOVIE_CLOSE ||
                           Code == NET_RQ_INDEX_CONNECT || Code == NET_RQ_INDEX_CLOSE
                       ? Session->ControlThreadId()
                       : Session->DataThreadId(Channel);
    WPARAM W = WPARAM(Code) | (WPARAM(Serial) << 32);
    if (!PostThreadMessage(Thread, WM_NET_REQUEST, W, reinterpret_cast<LPARAM>(Request)))
      C->EndRequest(NET_E_WAIT_FAILED);
  }

  DWORD Result = Command ? readCommandReply(Command, Request, netTime(Timeout))
                         : waitNetRequest(C, Request, netTime(Timeout), EndEvent);
  if (Command)
    Command->EndCallerReads();
  if ((Result == NET_E_TIMEOUT || Result == NET_E_STREAM_ENDED || Result == NET_E_WAIT_FAILED) &&
      Channel == 1)
    abandonCommand(Session, static_cast<CNetCommandConnection *>(C), Request, uint32_t(Buffer.size()));
  if (Code == NET_RQ_BROWSE)
    Sleep(netTime(500));
  C->DetachRequest();
  Request->Text = nullptr;
  return Result;
}

// ---- Sessions -------------------------------------------------------------------------------

DWORD NetCheckSession(CNetSession *Session) {
  if (!Session)
    return NET_E_NO_SESSION;
  CNetCommandConnection *C = Session->Command();
  return C && C->IsOpen() ? 0u : uint32_t(NET_E_NOT_OPEN);
}

DWORD NetCloseSession(CNetSession *Session) {
  if (!Session)
    return NET_E_NO_SESSION;
  NetRequest Request;
  PostNetRequest(Session, 1, NET_RQ_CLOSE, &Request, 5000, {});
  delete Session;
  return 0;
}

// ---- The browse engine ---------------------------------------------------------------------

namespace {
struct BrowseEngine {
  CKavoCriticalSection Lock;
  CNetSession *Session = nullptr;
  long Users = 0;
};
} // namespace

static BrowseEngine &browseEngine() {
  static BrowseEngine *Engine = new BrowseEngine; // lives as long as the process
  return *Engine;
}

DWORD NetStartBrowseEngine() {
  BrowseEngine &E = browseEngine();
  CKavoCriticalSectionLock Lock(&E.Lock);
  if (E.Users == 0 && !E.Session) {
    auto *Session = new (std::nothrow) CNetSession(true);
    if (!Session)
      return NET_E_BROWSE_SESSION;
    if (DWORD Failure = Session->StartResult()) {
      delete Session;
      return Failure;
    }
    E.Session = Session;
  }
  ++E.Users;
  return 0;
}

DWORD NetStopBrowseEngine() {
  BrowseEngine &E = browseEngine();
  CKavoCriticalSectionLock Lock(&E.Lock);
  if (--E.Users > 0)
    return 0;
  E.Users = 0;
  delete E.Session;
  E.Session = nullptr;
  return 0;
}

CNetSession *netBrowseSession() {
  BrowseEngine &E = browseEngine();
  CKavoCriticalSectionLock Lock(&E.Lock);
  return E.Session;
}
