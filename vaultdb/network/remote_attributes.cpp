// The attribute setters' forms for tapes of a server. Name, memo, source
// and record date belong to the server: they are sent, and the cache takes
// them once the server has them. Where the user stopped, the best scene and
// the bookmark are this machine's own business: they live only in the
// cache. Either way the cache is kept in step, so that every process of the
// machine sees the change at once.
#include "vaultdb/network/remote_tapes.h"

#include "vaultdb/core/kavo_date.h"
#include "common/netline/command_line.h"
#include "common/netline/line_scan.h"
#include "vaultdb/network/net_cache.h"
#include "vaultdb/network/net_codes.h"
#include "vaultdb/network/net_commands.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/network/remote_session.h"

#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace vaultdb::net {
namespace {

using CacheChange = std::function<void(NetTapeCacheRecord &)>;
// Sends the command for the tape's own number on the server.
using ServerCommand = std::function<DWORD(CNetSession *Session, int32_t OwnID)>;

// Text into a zero-terminated cache field, cut to fit (never inside a
// character).
template <size_t Capacity> void putText(char (&Field)[Capacity], std::string_view Text) {
  const std::string Cut = netCutText(Text, Capacity - 1);
  std::memset(Field, 0, Capacity);
  std::memcpy(Field, Cut.data(), Cut.size());
}

// A value the server keeps: the command first (on a tape the server still
// knows), and the cache only once the server took it.
DWORD sendThenCache(DWORD TapeID, const ServerCommand &Send, const CacheChange &Change) {
  const DWORD N = TapeID >> 16;
  if (!validServer(N))
    return 16017;
  {
    ServerSession Session(N);
    if (Session.result())
      return Session.result();
    if (DWORD R = checkRemoteTape(N, TapeID, Session.get()))
      return R;
    DWORD R = Send(Session.get(), int32_t(TapeID & 0xFFFF));
    // An older server without the command keeps its value, and so does the
    // cache: what the catalogue shows stays what the server holds.
    if (R == NET_E_NO_FUNCTION)
      return 0;
    if (R)
      return R;
  }
  return updateTapeRecord(N, TapeID, Change);
}

// A value of this machine only.
DWORD cacheOnly(DWORD TapeID, const CacheChange &Change) {
  const DWORD N = TapeID >> 16;
  if (!validServer(N))
    return 16017;
  return updateTapeRecord(N, TapeID, Change);
}

// How much of Memo its escaped form carries: the escaping takes the memo
// from its start and cuts it where the escaped text would pass its limit;
// CR and LF take two characters there, every other byte one.
size_t memoBytesSent(std::string_view Memo, size_t EscapedSize) {
  size_t Bytes = 0, Escaped = 0;
  while (Bytes < Memo.size()) {
    const size_t Width = Memo[Bytes] == '\r' || Memo[Bytes] == '\n' ? 2 : 1;
    if (Escaped + Width > EscapedSize)
      break;
    Escaped += Width;
    ++Bytes;
  }
  return Bytes;
}

} // namespace

DWORD remoteSetTapeName(HWND, DWORD TapeID, const char *Name) {
  if (!Name)
    return NET_E_MISSING_ARGUMENT;
  if (DWORD Refused = netCheckLineText(Name))
    return Refused;
  return sendThenCache(
      TapeID, [&](CNetSession *Session, int32_t OwnID) { return NetSetTapeName(Session, OwnID, Name); },
      [&](NetTapeCacheRecord &Record) { putText(Record.Name, Name); });
}

DWORD remoteSetTapeMemo(HWND, DWORD TapeID, const char *Memo) {
  if (!Memo)
    return NET_E_MISSING_ARGUMENT;
  std::string Escaped;
  if (DWORD Refused = netEscapeMemo(Memo, Escaped))
    return Refused;
  // The cache keeps the memo as far as it travelled.
  const std::string_view Text(Memo);
  const std::string_view Sent = Text.substr(0, memoBytesSent(Text, Escaped.size()));
  return sendThenCache(
      TapeID, [&](CNetSession *Session, int32_t OwnID) { return NetSetMemo(Session, OwnID, Memo); },
      [&](NetTapeCacheRecord &Record) { putText(Record.Memo, Sent); });
}

DWORD remoteSetTapeSource(HWND, DWORD TapeID, DWORD Channel, const char *Caption) {
  if (!Caption)
    return NET_E_MISSING_ARGUMENT;
  if (DWORD Refused = netCheckLineText(Caption))
    return Refused;
  return sendThenCache(
      TapeID,
      [&](CNetSession *Session, int32_t OwnID) { return NetSetChannelCaption(Session, OwnID, Caption); },
      [&](NetTapeCacheRecord &Record) {
        Record.Channel = uint16_t(Channel);
        putText(Record.Caption, Caption);
      });
}

DWORD remoteSetTapeRecordDate(HWND, DWORD TapeID, KavoDateParts Date) {
  return sendThenCache(
      TapeID, [&](CNetSession *Session, int32_t OwnID) { return NetSetRecordDate(Session, OwnID, Date); },
      [&](NetTapeCacheRecord &Record) { Record.RecordDate = Date; });
}

DWORD remoteSetTapeLastPlayedPoint(HWND, DWORD TapeID, DWORD Point) {
  const KavoDateParts Now = nowDateParts();
  return cacheOnly(TapeID, [&](NetTapeCacheRecord &Record) {
    // A tape still being recorded (or otherwise incomplete) has no stable
    // place to come back to. A server that names no open state has none.
    const bool Complete = Record.Kind == 0x01 && Record.Status == 0 && (Record.cStatus == ' ' || Record.cStatus == 0);
    if (Complete)
      Record.LastPlayedPoint = Point;
    Record.LastPlayedDate = Now;
  });
}

DWORD remoteSetTapeLastPlayedDate(HWND, DWORD TapeID) {
  const KavoDateParts Now = nowDateParts();
  return cacheOnly(TapeID, [&](NetTapeCacheRecord &Record) { Record.LastPlayedDate = Now; });
}

DWORD remoteSetTapeBestIndex(HWND, DWORD TapeID, DWORD Index) {
  return cacheOnly(TapeID, [&](NetTapeCacheRecord &Record) { Record.BestIndex = Index; });
}

DWORD remoteSetTapeBookmark(HWND, DWORD TapeID, DWORD Bookmark) {
  return cacheOnly(TapeID, [&](NetTapeCacheRecord &Record) { Record.Bookmark = Bookmark; });
}

} // namespace vaultdb::net
