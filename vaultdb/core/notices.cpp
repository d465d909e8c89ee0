#include "vaultdb/core/notices.h"

#include "vaultdb/core/client_table.h"
#include "vaultdb/core/notice_route.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/core/window_calls.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>

namespace vaultdb {

// The client table as the poster walks it: read once under the client mutex,
// in ascending handle order. The poster then posts without holding any lock,
// so a receiver that is slow to run its queue never holds up the table.
static bool readClientsForNotice(std::vector<KavoClientRecord> &List) {
  NamedMutexUse ClientLock(ClientMutexName);
  if (ClientLock.Result() != 0)
    return false;
  if (readClientTable(List) != 0)
    return false;
  std::sort(List.begin(), List.end(), [](const KavoClientRecord &A, const KavoClientRecord &B) {
    return int32_t(A.ClientWindow) < int32_t(B.ClientWindow);
  });
  return true;
}

// The sender's client type, or 0xFFFF when the sender is no registered window
// (a network worker thread posts with window 0).
static uint32_t senderType(const std::vector<KavoClientRecord> &List, HWND Sender) {
  uint32_t Id = windowId(Sender);
  for (const KavoClientRecord &Record : List)
    if (Id != 0 && Record.ClientWindow == Id)
      return Record.ClientType;
  return KAVO_NOTICE_UNKNOWN_SENDER;
}

enum class NoticeKind { Wide, Narrow };

static DWORD postNotice(HWND Sender, DWORD Code, DWORD Value, NoticeKind Kind) {
  if (Code >= NoticeCodeLimit || Code >= NoticeRouteRows)
    return KAVO_E_NOTICE_CODE;
  std::vector<KavoClientRecord> Clients;
  if (!readClientsForNotice(Clients))
    return KAVO_OK; // nobody can be reached; a failed notice never undoes a change
  uint32_t FromType = senderType(Clients, Sender);
  uint32_t Packed = Kind == NoticeKind::Wide ? packNoticeWide(FromType, Code) : packNotice(FromType, Code, Value);
  UINT Message = Kind == NoticeKind::Wide ? KAVO_MSG_NOTICE_WIDE : KAVO_MSG_NOTICE;
  WPARAM W = Kind == NoticeKind::Wide ? WPARAM(Value) : WPARAM(windowId(Sender));
  LPARAM L = LPARAM(int32_t(Packed));

  bool PostFailed = false, MissingColumn = false;
  for (const KavoClientRecord &Receiver : Clients) {
    HWND Window = windowFromId(Receiver.ClientWindow);
    int Live = 0;
    if (isClientWindowIn(Clients, Window, &Live) != 0 || !Live)
      continue;
    if (Receiver.ClientType >= NoticeRouteColumns) {
      // Types 12 and above subscribe to nothing. Stopping here would cut
      // every later client off from the notice, so only note it.
      MissingColumn = true;
      continue;
    }
    if (!noticeRoutedTo(Code, Receiver.ClientType))
      continue;
    // A receiver that is gone, or whose queue is full, loses this notice;
    // the others still get it.
    if (!windowCalls().postMessage(Window, Message, W, L))
      PostFailed = true;
  }
  if (PostFailed)
    return KAVO_E_NOTICE_POST;
  return MissingColumn ? KAVO_E_NOTICE_CODE : KAVO_OK;
}

} // namespace vaultdb

DWORD _KavoBroadcastWide(HWND Sender, DWORD Code, DWORD Value) {
  return vaultdb::postNotice(Sender, Code, Value, vaultdb::NoticeKind::Wide);
}

DWORD _KavoBroadcast(HWND Sender, DWORD Code, DWORD Value) {
  if (Code >= vaultdb::NoticeCodeLimit || Code >= vaultdb::NoticeRouteRows)
    return KAVO_E_NOTICE_CODE;
  // A receiver that missed the wide message must not cost the others the
  // narrow one: both walks run, and the first failure is reported.
  DWORD Wide = _KavoBroadcastWide(Sender, Code, Value);
  // The narrow message has 16 bits for the value; larger values travel only
  // in the wide one.
  if (Value >= 0x10000)
    return Wide;
  DWORD Narrow = vaultdb::postNotice(Sender, Code, Value, vaultdb::NoticeKind::Narrow);
  if (Wide == KAVO_E_NOTICE_POST || Narrow == KAVO_E_NOTICE_POST)
    return KAVO_E_NOTICE_POST;
  return Wide != 0 ? Wide : Narrow;
}

// The sender field is six bits at the top of lParam; an arithmetic shift
// carries its top bit into the whole result, so 63 reads as -1.
static DWORD senderTypeOf(DWORD LParam) { return DWORD(int32_t(LParam) >> 26); }

DWORD KavoEvalBroadcastMessage(DWORD LParam, DWORD *SenderType, DWORD *Code, DWORD *Value) {
  if (Value)
    *Value = LParam & 0xFFFFu;
  if (Code)
    *Code = (LParam >> 16) & 0x3FFu;
  if (SenderType)
    *SenderType = senderTypeOf(LParam);
  return KAVO_OK;
}

DWORD KavoEvalBroadcastMessage2(DWORD WParam, DWORD LParam, DWORD Out[3]) {
  if (!Out)
    return KAVO_E_NOTICE_CODE;
  Out[0] = senderTypeOf(LParam);
  Out[1] = DWORD(int32_t(LParam) >> 16) - (Out[0] << 10);
  Out[2] = WParam;
  return KAVO_OK;
}

DWORD KavoInformStartReserveRecording(HWND Window, WORD ReservationID) {
  return _KavoBroadcast(Window, KAVO_BC_RESERVE_RECORDING_STARTS, ReservationID);
}
