// Posting, sending, retrieving and dispatching messages.
//
// A message to a window goes to the thread that created it: straight into
// its queue in this process, or over the owner process's socket (wire.h).
// A thread waiting for the answer to SendMessage keeps handling messages sent
// to itself, so two threads, or two processes, sending to each other at the
// same moment both get their answers.
#include "platform/user/user.h"

#include "platform/kernel/internal/input_idle.h"
#include "platform/kernel/internal/wait.h"
#include "platform/kernel/sync.h"
#include "platform/user/internal/directory.h"
#include "platform/user/internal/geometry.h"
#include "platform/user/internal/menu_session.h"
#include "platform/user/internal/scroll.h"
#include "platform/user/internal/paint.h"
#include "platform/user/internal/queue.h"
#include "platform/user/internal/queue_counts.h"
#include "platform/user/internal/state.h"
#include "platform/user/internal/text.h"
#include "platform/user/internal/transport.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <strings.h>
#include <unordered_map>

namespace tavisk::user {

// Messages whose lParam points at data the receiver needs: they are
// marshalled when sent to another process and cannot be posted.
static bool isSyncOnly(UINT Message) {
  return Message == WM_COPYDATA || Message == WM_SETTEXT || Message == WM_GETTEXT ||
         isGeometryRequest(Message);
}

namespace {
// Where a window lives: in this process (Local) or in another (Remote).
struct Destination {
  std::shared_ptr<Window> Local;
  std::optional<WindowRecord> Remote;
};
} // namespace

static bool resolve(HWND Handle, Destination &Out) {
  Out.Local = localWindow(Handle);
  if (Out.Local)
    return true;
  Out.Remote = directory::lookup(handleValue(Handle));
  if (Out.Remote && Out.Remote->Owner == selfOwner())
    Out.Remote.reset(); // a row left behind by a window this process forgot
  if (!Out.Remote) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

static std::vector<HWND> topLevelWindows() {
  WindowFilter Filter;
  Filter.Kind = WindowKind::TopLevel;
  std::vector<HWND> Out;
  for (const WindowRecord &R : directory::list(Filter))
    Out.push_back(handleOf(R.Handle));
  return Out;
}

// A post to a queue of another process. The poster counts the message into
// the target queue's shared count and writes it to the owner's socket without
// waiting for the owner to run: a full queue is known here at once, and a
// window gone was already refused by the directory. A peer without counts
// (its table could not be made) is asked and answers as before.
static DWORD postToOtherProcess(const OwnerKey &Owner, int32_t Tid, wire::FrameHeader H) {
  if (counts::Counter Count = counts::peerCounter(Owner, Tid)) {
    if (!counts::countIn(Count, USER_POSTED_MESSAGE_LIMIT))
      return ERROR_NOT_ENOUGH_QUOTA;
    H.Flags |= wire::PostCounted;
    H.CountedTid = static_cast<uint32_t>(Tid);
    DWORD Error = postWithoutReply(Owner, H, Count);
    if (Error)
      counts::countOut(Count);
    return Error;
  }
  RemoteOutcome Out = remoteRequest(Owner, H, nullptr, 0, INFINITE, nullptr);
  if (Out.Error)
    return Out.Error == ERROR_TIMEOUT ? ERROR_INVALID_WINDOW_HANDLE : Out.Error;
  return 0;
}

namespace {
// A window of another process that this process has posted to, and what
// says it is still there: its owner lives and has lost no window since it
// was looked up (the owner's count of windows gone, queue_counts.h).
struct KnownWindow {
  OwnerKey Owner;
  int32_t Tid = 0;
  counts::Counter Gone = nullptr;
  uint32_t GoneSeen = 0;
  counts::Counter Count = nullptr;
};

struct KnownWindows {
  std::mutex Lock;
  std::unordered_map<uint32_t, KnownWindow> Map;
};

KnownWindows &knownWindows() {
  static KnownWindows *K = new KnownWindows;
  return *K;
}
} // namespace

// A remembered window of another process, while nothing says it may be gone.
static std::optional<KnownWindow> knownWindow(HWND Handle) {
  KnownWindows &K = knownWindows();
  std::lock_guard<std::mutex> Guard(K.Lock);
  auto It = K.Map.find(handleValue(Handle));
  if (It == K.Map.end())
    return std::nullopt;
  const KnownWindow &Known = It->second;
  if (counts::countValue(Known.Gone) == Known.GoneSeen &&
      counts::stillCounts(Known.Count, Known.Tid) && ownerAlive(Known.Owner))
    return Known;
  K.Map.erase(It);
  return std::nullopt;
}

// Looks a window of another process up for posting and remembers it. The
// owner's count of windows gone is read between two lookups, so a window
// that went meanwhile is never remembered as there.
static std::optional<KnownWindow> lookUpToPost(HWND Handle, const WindowRecord &Record) {
  KnownWindow Known;
  Known.Owner = Record.Owner;
  Known.Tid = Record.Tid;
  Known.Gone = counts::windowsGoneOf(Record.Owner);
  Known.Count = counts::peerCounter(Record.Owner, Record.Tid);
  if (!Known.Gone || !Known.Count)
    return std::nullopt;
  Known.GoneSeen = counts::countValue(Known.Gone);
  if (!directory::lookup(handleValue(Handle)))
    return std::nullopt;
  KnownWindows &K = knownWindows();
  std::lock_guard<std::mutex> Guard(K.Lock);
  if (K.Map.size() >= 4096)
    K.Map.clear();
  K.Map[handleValue(Handle)] = Known;
  return Known;
}

// A counted post to a known window of another process.
static DWORD postToKnown(const KnownWindow &Known, wire::FrameHeader H) {
  if (!counts::countIn(Known.Count, USER_POSTED_MESSAGE_LIMIT))
    return ERROR_NOT_ENOUGH_QUOTA;
  H.Flags |= wire::PostCounted;
  H.CountedTid = static_cast<uint32_t>(Known.Tid);
  DWORD Error = postWithoutReply(Known.Owner, H, Known.Count);
  if (Error)
    counts::countOut(Known.Count);
  return Error;
}

static BOOL postTo(HWND Handle, UINT Message, WPARAM W, LPARAM L) {
  if (!localWindow(Handle)) {
    if (std::optional<KnownWindow> Known = knownWindow(Handle)) {
      wire::FrameHeader H = wire::makeHeader(wire::FrameKind::Post);
      H.Target = handleValue(Handle);
      H.Message = Message;
      H.Value1 = W;
      H.Value2 = L;
      if (DWORD Error = postToKnown(*Known, H)) {
        SetLastError(Error);
        return FALSE;
      }
      return TRUE;
    }
  }
  Destination D;
  if (!resolve(Handle, D))
    return FALSE;
  if (D.Local) {
    std::shared_ptr<ThreadQueue> Q = D.Local->Queue.lock();
    DWORD Error = Q ? postToQueue(*Q, Handle, Message, W, L) : ERROR_INVALID_WINDOW_HANDLE;
    if (Error) {
      SetLastError(Error);
      return FALSE;
    }
    return TRUE;
  }
  wire::FrameHeader H = wire::makeHeader(wire::FrameKind::Post);
  H.Target = handleValue(Handle);
  H.Message = Message;
  H.Value1 = W;
  H.Value2 = L;
  std::optional<KnownWindow> Known = lookUpToPost(Handle, *D.Remote);
  DWORD Error = Known ? postToKnown(*Known, H) : postToOtherProcess(D.Remote->Owner, D.Remote->Tid, H);
  if (Error) {
    SetLastError(Error);
    return FALSE;
  }
  return TRUE;
}

// Waits for the answer to a message sent to another thread of this process.
static bool waitLocalReply(const std::shared_ptr<LocalReply> &Reply, ThreadQueue &Me, bool Serve,
                           UINT TimeoutMs, LRESULT &Result) {
  uint64_t Deadline = TimeoutMs == INFINITE ? UINT64_MAX : tickMs() + TimeoutMs;
  std::optional<WaitingScope> Waiting;
  if (Serve)
    Waiting.emplace(Me);
  for (;;) {
    if (Reply->Done.load(std::memory_order_acquire)) {
      Result = Reply->Result;
      return true;
    }
    if (Serve && serveOneSent(Me))
      continue;
    uint64_t Now = tickMs();
    if (Now >= Deadline) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    sleepOnQueue(Me, -1, Deadline == UINT64_MAX ? -1 : static_cast<int64_t>(Deadline - Now));
  }
}

// Lays out a message for another process: the data its lParam points at
// travels as the payload.
static void marshal(UINT Message, WPARAM W, LPARAM L, wire::FrameHeader &H,
                    const void *&Payload, size_t &Length) {
  H.Message = Message;
  H.Value1 = W;
  H.Value2 = L;
  Payload = nullptr;
  Length = 0;
  if ((Message == WM_COPYDATA || requestCarriesData(Message)) && L) {
    auto *Copy = reinterpret_cast<const COPYDATASTRUCT *>(L);
    H.Payload = static_cast<uint16_t>(wire::PayloadKind::CopyData);
    H.Value2 = static_cast<int64_t>(Copy->dwData);
    Payload = Copy->lpData;
    Length = Copy->lpData ? Copy->cbData : 0;
  } else if (Message == WM_SETTEXT) {
    const char *Text = L ? reinterpret_cast<const char *>(L) : "";
    H.Payload = static_cast<uint16_t>(wire::PayloadKind::Text);
    H.Value2 = 0;
    Payload = Text;
    Length = std::strlen(Text) + 1;
  } else if (Message == WM_GETTEXT) {
    H.Payload = static_cast<uint16_t>(wire::PayloadKind::TextOut);
    H.Value2 = 0;
  }
}

// Whether a standard control's message carries a text in lParam for the
// receiver to read, as WM_SETTEXT does: then it travels with the message to
// another process. An owner-drawn list without strings takes a value there.
static bool carriesInputText(UINT Message, const WindowRecord &R) {
  if (Message == EM_REPLACESEL)
    return true;
  const bool ListText = Message == LB_ADDSTRING || Message == LB_INSERTSTRING ||
                        Message == LB_FINDSTRING || Message == LB_FINDSTRINGEXACT ||
                        Message == LB_SELECTSTRING;
  const bool ComboText = Message == CB_ADDSTRING || Message == CB_INSERTSTRING ||
                         Message == CB_FINDSTRING || Message == CB_FINDSTRINGEXACT ||
                         Message == CB_SELECTSTRING;
  if (ListText && strcasecmp(R.Class.c_str(), "ListBox") == 0)
    return !(R.Style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (R.Style & LBS_HASSTRINGS);
  if (ComboText && strcasecmp(R.Class.c_str(), "ComboBox") == 0)
    return !(R.Style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (R.Style & CBS_HASSTRINGS);
  return false;
}

// A list's item text asked of another process: the length of the item
// first (LB_ERR stays the answer), then the text or, for a list without
// strings, the item's value, copied back into the caller's buffer.
enum class ItemText { No, Text, Value };
static ItemText asksItemText(UINT Message, const WindowRecord &R) {
  const bool List = Message == LB_GETTEXT && strcasecmp(R.Class.c_str(), "ListBox") == 0;
  const bool Combo = Message == CB_GETLBTEXT && strcasecmp(R.Class.c_str(), "ComboBox") == 0;
  if (List)
    return !(R.Style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (R.Style & LBS_HASSTRINGS)
               ? ItemText::Text
               : ItemText::Value;
  if (Combo)
    return !(R.Style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (R.Style & CBS_HASSTRINGS)
               ? ItemText::Text
               : ItemText::Value;
  return ItemText::No;
}

static bool sendTo(HWND Handle, UINT Message, WPARAM W, LPARAM L, UINT Flags, UINT TimeoutMs,
                   LRESULT &Result) {
  Result = 0;
  Destination D;
  if (!resolve(Handle, D))
    return false;
  const bool Serve = !(Flags & SMTO_BLOCK);
  if (D.Local) {
    if (D.Local->Tid == currentTid()) {
      Result = callWindow(D.Local, Message, W, L);
      return true;
    }
    std::shared_ptr<ThreadQueue> Target = D.Local->Queue.lock();
    if (!Target) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if ((Flags & SMTO_ABORTIFHUNG) && queueHung(*Target)) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    std::shared_ptr<ThreadQueue> Me = currentQueueShared();
    auto Reply = std::make_shared<LocalReply>();
    Reply->Sender = Me;
    auto M = std::make_shared<SentMessage>();
    M->Window = Handle;
    M->Message = Message;
    M->W = W;
    M->L = L;
    M->Local = Reply;
    pushSent(*Target, std::move(M));
    return waitLocalReply(Reply, *Me, Serve, TimeoutMs, Result);
  }
  wire::FrameHeader H = wire::makeHeader(wire::FrameKind::Send);
  H.Target = handleValue(Handle);
  if (Flags & SMTO_ABORTIFHUNG)
    H.Flags |= wire::SendAbortIfHung;
  const void *Payload;
  size_t Length;
  marshal(Message, W, L, H, Payload, Length);
  const ItemText Item = L ? asksItemText(Message, *D.Remote) : ItemText::No;
  if (Item != ItemText::No) {
    LRESULT Length = 0;
    const UINT LengthMessage = Message == LB_GETTEXT ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
    if (!sendTo(Handle, LengthMessage, W, 0, Flags, TimeoutMs, Length))
      return false;
    if (Length < 0) {
      Result = Length;
      return true;
    }
    H.Payload = static_cast<uint16_t>(wire::PayloadKind::ItemTextOut);
    H.Value2 = Length;
  } else if (L && H.Payload == static_cast<uint16_t>(wire::PayloadKind::None) &&
             carriesInputText(Message, *D.Remote)) {
    H.Payload = static_cast<uint16_t>(wire::PayloadKind::Text);
    H.Value2 = 0;
    Payload = reinterpret_cast<const char *>(L);
    Length = std::strlen(reinterpret_cast<const char *>(L)) + 1;
  }
  if (Length > wire::MaxPayload) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  ThreadQueue &Me = currentQueue();
  RemoteOutcome Out = remoteRequest(D.Remote->Owner, H, Payload, Length, TimeoutMs,
                                    Serve ? &Me : nullptr);
  if (Out.Error) {
    SetLastError(Out.Error);
    return false;
  }
  Result = static_cast<LRESULT>(Out.Value);
  if (Item != ItemText::No) {
    // The caller's buffer holds the length asked first (and a terminator
    // for a text), as the list's own rules ask of it.
    const size_t Bytes = Result > 0 ? std::min(Out.Data.size(), static_cast<size_t>(Result)) : 0;
    std::memcpy(reinterpret_cast<char *>(L), Out.Data.data(), Bytes);
    if (Item == ItemText::Text)
      reinterpret_cast<char *>(L)[Bytes] = '\0';
    if (Result >= 0)
      Result = static_cast<LRESULT>(Bytes);
  }
  if (Message == WM_GETTEXT && L && W) {
    // The peer's text, to its terminator, cut to the caller's buffer.
    std::string_view Text(Out.Data.data(), Out.Data.size());
    Text = Text.substr(0, Text.find('\0'));
    Result = static_cast<LRESULT>(copyTextOut(Text, reinterpret_cast<char *>(L), W));
  }
  return true;
}

static BOOL notifyTo(HWND Handle, UINT Message, WPARAM W, LPARAM L) {
  Destination D;
  if (!resolve(Handle, D))
    return FALSE;
  if (D.Local && D.Local->Tid == currentTid()) {
    callWindow(D.Local, Message, W, L);
    return TRUE;
  }
  if (isSyncOnly(Message)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (D.Local) {
    std::shared_ptr<ThreadQueue> Target = D.Local->Queue.lock();
    if (!Target) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    auto M = std::make_shared<SentMessage>();
    M->Window = Handle;
    M->Message = Message;
    M->W = W;
    M->L = L;
    M->Notify = true;
    pushSent(*Target, std::move(M));
    return TRUE;
  }
  wire::FrameHeader H = wire::makeHeader(wire::FrameKind::Notify);
  H.Target = handleValue(Handle);
  H.Message = Message;
  H.Value1 = W;
  H.Value2 = L;
  RemoteOutcome Out = remoteRequest(D.Remote->Owner, H, nullptr, 0, INFINITE, nullptr);
  if (Out.Error) {
    SetLastError(Out.Error == ERROR_TIMEOUT ? ERROR_INVALID_WINDOW_HANDLE : Out.Error);
    return FALSE;
  }
  return TRUE;
}

// The hwnd filter of GetMessage and PeekMessage: none, -1 (thread messages
// only), or a window of this thread.
static bool filterValid(HWND Filter) {
  if (!Filter || Filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
    return true;
  std::shared_ptr<Window> W = localWindow(Filter);
  if (W && W->Tid == currentTid())
    return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

static bool timerRegistered(ThreadQueue &Q, const MSG &M) {
  std::lock_guard<std::mutex> Guard(Q.Lock);
  for (const Timer &T : Q.Timers)
    if (T.Window == M.hwnd && T.Id == M.wParam && reinterpret_cast<LPARAM>(T.Proc) == M.lParam)
      return true;
  return false;
}

// What the queue holds now, as QS_ bits.
static DWORD queueBits(ThreadQueue &Q) {
  DWORD Bits = 0;
  {
    std::lock_guard<std::mutex> Guard(Q.Lock);
    if (!Q.Posted.empty() || Q.QuitPending)
      Bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!Q.Sent.empty())
      Bits |= QS_SENDMESSAGE;
  }
  if (msUntilTimer(Q) == 0)
    Bits |= QS_TIMER;
  if (paintDue(Q.tid(), nullptr))
    Bits |= QS_PAINT;
  return Bits;
}

} // namespace tavisk::user

using namespace tavisk::user;

extern "C" {

BOOL PostMessage(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (isSyncOnly(Message)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (!Window)
    return PostThreadMessage(static_cast<DWORD>(currentTid()), Message, W, L);
  if (Window == HWND_BROADCAST) {
    for (HWND Each : topLevelWindows())
      postTo(Each, Message, W, L);
    return TRUE;
  }
  return postTo(Window, Message, W, L);
}

BOOL PostThreadMessage(DWORD ThreadId, UINT Message, WPARAM W, LPARAM L) {
  if (isSyncOnly(Message)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (static_cast<int32_t>(ThreadId) == currentTid())
    currentQueue();
  if (std::shared_ptr<ThreadQueue> Q = queueOfThread(static_cast<int32_t>(ThreadId))) {
    DWORD Error = postToQueue(*Q, nullptr, Message, W, L);
    if (Error) {
      SetLastError(Error);
      return FALSE;
    }
    return TRUE;
  }
  OwnerKey Owner = ownerOfThread(static_cast<int32_t>(ThreadId));
  if (!Owner.Pid || Owner == selfOwner()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  wire::FrameHeader H = wire::makeHeader(wire::FrameKind::ThreadPost);
  H.Target = ThreadId;
  H.Message = Message;
  H.Value1 = W;
  H.Value2 = L;
  DWORD Error = postToOtherProcess(Owner, static_cast<int32_t>(ThreadId), H);
  if (Error) {
    // A process without a router has no queue on any thread.
    SetLastError(Error == ERROR_INVALID_WINDOW_HANDLE ? ERROR_INVALID_THREAD_ID : Error);
    return FALSE;
  }
  return TRUE;
}

LRESULT SendMessageTimeout(HWND Window, UINT Message, WPARAM W, LPARAM L, UINT Flags,
                           UINT TimeoutMs, PDWORD_PTR ResultOut) {
  if (Window == HWND_BROADCAST) {
    for (HWND Each : topLevelWindows()) {
      LRESULT Ignored;
      sendTo(Each, Message, W, L, Flags, TimeoutMs, Ignored);
    }
    if (ResultOut)
      *ResultOut = 0;
    return TRUE;
  }
  LRESULT Result = 0;
  if (!sendTo(Window, Message, W, L, Flags, TimeoutMs, Result))
    return 0;
  if (ResultOut)
    *ResultOut = static_cast<DWORD_PTR>(Result);
  return TRUE;
}

LRESULT SendMessage(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Window == HWND_BROADCAST) {
    // A broadcast never waits long on a hung window.
    SendMessageTimeout(Window, Message, W, L, SMTO_ABORTIFHUNG, 5000, nullptr);
    return 0;
  }
  LRESULT Result = 0;
  sendTo(Window, Message, W, L, SMTO_NORMAL, INFINITE, Result);
  return Result;
}

BOOL SendNotifyMessage(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Window == HWND_BROADCAST) {
    if (isSyncOnly(Message)) {
      SetLastError(ERROR_MESSAGE_SYNC_ONLY);
      return FALSE;
    }
    for (HWND Each : topLevelWindows())
      notifyTo(Each, Message, W, L);
    return TRUE;
  }
  return notifyTo(Window, Message, W, L);
}

BOOL GetMessage(LPMSG Msg, HWND Window, UINT Min, UINT Max) {
  if (!Msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!filterValid(Window))
    return -1;
  ThreadQueue &Q = currentQueue();
  for (;;) {
    Q.LastPumpMs = tickMs();
    serveAllSent(Q);
    if (peekQueue(Q, Msg, Window, Min, Max, true))
      return Msg->message == WM_QUIT ? FALSE : TRUE;
    // Nothing pending: the process waits for its user (WaitForInputIdle).
    tavisk::kernel::markInputIdle();
    WaitingScope Waiting(Q);
    sleepOnQueue(Q, -1, msUntilTimer(Q));
  }
}

BOOL PeekMessage(LPMSG Msg, HWND Window, UINT Min, UINT Max, UINT RemoveFlags) {
  if (!Msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!filterValid(Window))
    return FALSE;
  ThreadQueue &Q = currentQueue();
  Q.LastPumpMs = tickMs();
  serveAllSent(Q);
  return peekQueue(Q, Msg, Window, Min, Max, (RemoveFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG *Msg) {
  if (!Msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Msg->message == WM_TIMER && Msg->lParam) {
    // Only a callback this thread gave to SetTimer is called: the numbers of
    // a WM_TIMER posted by someone else are never taken for code.
    ThreadQueue &Q = currentQueue();
    if (!timerRegistered(Q, *Msg))
      return 0;
    reinterpret_cast<TIMERPROC>(Msg->lParam)(Msg->hwnd, WM_TIMER, Msg->wParam,
                                             static_cast<DWORD>(tickMs()));
    return 0;
  }
  // While a menu shows, the thread's keys and clicks elsewhere are its own;
  // while a scroll bar's thumb is dragged, the mouse is.
  if (menus::menuTakesMessage(*Msg) || scroll::dragTakesMessage(*Msg))
    return 0;
  if (!Msg->hwnd)
    return 0;
  std::shared_ptr<Window> W = localWindow(Msg->hwnd);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (W->Tid != currentTid()) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return 0;
  }
  return callWindow(W, Msg->message, Msg->wParam, Msg->lParam);
}

void PostQuitMessage(int ExitCode) {
  ThreadQueue &Q = currentQueue();
  {
    std::lock_guard<std::mutex> Guard(Q.Lock);
    Q.QuitPending = true;
    Q.QuitCode = ExitCode;
    Q.Changed = true;
  }
  Q.wake();
}

BOOL WaitMessage(void) {
  ThreadQueue &Q = currentQueue();
  WaitingScope Waiting(Q);
  for (;;) {
    serveAllSent(Q);
    {
      std::lock_guard<std::mutex> Guard(Q.Lock);
      if (Q.Changed)
        return TRUE;
    }
    int64_t Timer = msUntilTimer(Q);
    if (Timer == 0)
      return TRUE;
    tavisk::kernel::markInputIdle();
    sleepOnQueue(Q, -1, Timer);
  }
}

DWORD MsgWaitForMultipleObjectsEx(DWORD Count, const HANDLE *Handles, DWORD Milliseconds,
                                  DWORD WakeMask, DWORD Flags) {
  ThreadQueue &Q = currentQueue();
  const bool AnyInput = Flags & MWMO_INPUTAVAILABLE;
  auto InputReady = [&Q, WakeMask, AnyInput]() {
    bool Changed;
    bool Posted;
    bool Sent;
    {
      std::lock_guard<std::mutex> Guard(Q.Lock);
      Changed = Q.Changed;
      Posted = !Q.Posted.empty() || Q.QuitPending;
      Sent = !Q.Sent.empty();
    }
    if ((WakeMask & QS_SENDMESSAGE) && Sent)
      return true;
    if ((WakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && Posted && (AnyInput || Changed))
      return true;
    return (WakeMask & QS_TIMER) && msUntilTimer(Q) == 0;
  };
  uint64_t Deadline = Milliseconds == INFINITE ? UINT64_MAX : tickMs() + Milliseconds;
  if (!tavisk::kernel::inputIdleMarked() && !InputReady())
    tavisk::kernel::markInputIdle();
  Q.InKernelWait = true;
  WaitingScope Waiting(Q);
  DWORD Result;
  for (;;) {
    // The kernel wait cannot see a timer come due, so it wakes for it.
    uint64_t Now = tickMs();
    uint64_t Until = Deadline;
    if (int64_t Timer = (WakeMask & QS_TIMER) ? msUntilTimer(Q) : -1; Timer >= 0)
      Until = std::min<uint64_t>(Until, Now + static_cast<uint64_t>(Timer));
    DWORD Slice = Until == UINT64_MAX ? INFINITE
                                      : static_cast<DWORD>(std::min<uint64_t>(
                                            Until > Now ? Until - Now : 0, 0x7FFFFFFF));
    Result = tavisk::kernel::waitForObjects(Count, Handles, (Flags & MWMO_WAITALL) ? TRUE : FALSE,
                                            Slice, InputReady);
    if (Result != WAIT_TIMEOUT || tickMs() >= Deadline)
      break;
  }
  Q.InKernelWait = false;
  return Result;
}

DWORD MsgWaitForMultipleObjects(DWORD Count, const HANDLE *Handles, BOOL WaitAll,
                                DWORD Milliseconds, DWORD WakeMask) {
  return MsgWaitForMultipleObjectsEx(Count, Handles, Milliseconds, WakeMask,
                                     WaitAll ? MWMO_WAITALL : 0);
}

BOOL InSendMessage(void) { return currentQueue().Handling.empty() ? FALSE : TRUE; }

DWORD InSendMessageEx(LPVOID) {
  ThreadQueue &Q = currentQueue();
  if (Q.Handling.empty())
    return ISMEX_NOSEND;
  const SentMessage &M = *Q.Handling.back();
  DWORD Flags = M.Notify ? ISMEX_NOTIFY : ISMEX_SEND;
  if (M.Replied)
    Flags |= ISMEX_REPLIED;
  return Flags;
}

BOOL ReplyMessage(LRESULT Result) {
  ThreadQueue &Q = currentQueue();
  if (Q.Handling.empty())
    return FALSE;
  SentMessage &M = *Q.Handling.back();
  if (M.Notify || M.Replied)
    return FALSE;
  // WM_GETTEXT's text is not ready before the procedure returns.
  if (M.Payload == wire::PayloadKind::TextOut)
    return FALSE;
  replySent(M, Result);
  return TRUE;
}

DWORD GetQueueStatus(UINT Flags) {
  DWORD Bits = queueBits(currentQueue()) & Flags;
  return MAKELONG(Bits, Bits);
}

} // extern "C"
