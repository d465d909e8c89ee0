// The capsule handles of one object: a counter numbers every handle of every
// kind, tag bits mark the writable kinds, and each handle maps to the
// open-tape record the database handed out.
#pragma once

#include "dbaccess/dbaccess.h"
#include "vaultdb/vaultdb.h"

#include <cstddef>
#include <map>
#include <set>

namespace dbaccess {

enum class HandleKind : LONG {
  Read = 0,
  Mpeg1Write = DBACCESS_HANDLE_MPEG1_WRITE,
  Mpeg2Write = DBACCESS_HANDLE_MPEG2_WRITE,
  PlaylistWrite = DBACCESS_HANDLE_PLAYLIST_WRITE,
};

inline bool isMpeg1WriteHandle(LONG Handle) {
  return (Handle & DBACCESS_HANDLE_MPEG1_WRITE) == DBACCESS_HANDLE_MPEG1_WRITE;
}
inline bool isMpeg2WriteHandle(LONG Handle) {
  return (Handle & DBACCESS_HANDLE_MPEG2_WRITE) == DBACCESS_HANDLE_MPEG2_WRITE;
}
inline bool isPlaylistWriteHandle(LONG Handle) {
  return (Handle & DBACCESS_HANDLE_PLAYLIST_WRITE) == DBACCESS_HANDLE_PLAYLIST_WRITE;
}
inline bool isWriteHandle(LONG Handle) {
  return isMpeg1WriteHandle(Handle) || isMpeg2WriteHandle(Handle) || isPlaylistWriteHandle(Handle);
}

class CapsuleHandles {
public:
  static constexpr LONG FirstNumber = 1000;
  static constexpr LONG WrapAt = 0x100000;
  static constexpr LONG WrapTo = 0xF0000;

  // Stores Tape under a new handle of Kind; 0 when every number is taken.
  // A number still held by an open capsule is skipped, so a wrapped
  // counter never replaces an entry.
  LONG issue(HandleKind Kind, TapeInfo *Tape);
  TapeInfo *find(LONG Handle) const;
  // Takes the record out of the map; the caller closes it.
  TapeInfo *take(LONG Handle);
  bool empty() const { return Open.empty(); }
  const std::map<LONG, TapeInfo *> &all() const { return Open; }
  void clear() {
    Open.clear();
    Numbers.clear();
  }

  LONG nextNumber() const { return Next; }
  void setNextNumberForTests(LONG Number) { Next = Number; }

private:
  void advance();

  std::map<LONG, TapeInfo *> Open;
  std::set<LONG> Numbers;
  LONG Next = FirstNumber;
};

} // namespace dbaccess
