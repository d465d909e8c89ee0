// The intents of the capsule copies and moves under way. A copy or move
// takes several steps over several files (a new tape registered, data
// copied or renamed, attributes carried over, the source deleted); a
// process killed between two of them would leave a tape in two places, or
// half of one. So each operation writes its intent, one line in
// "VAULTDBCopyIntent.TRN" beside the tables, before its first step, keeps
// it up to date at the steps that matter, and removes it after its last.
// The file is replaced whole at every change, so a kill leaves the old or
// the new list of intents. The first client's start-up check finds the
// lines of operations that a kill cut short and completes or rolls back
// each, so every tape is wholly in one place.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vaultdb {

enum class CopyIntentKind : char {
  Copy = 'C',     // a copy: the source stays
  Rename = 'R',   // a move on one drive: the data files are renamed
  CopyMove = 'M', // a move to another drive: the data is copied
  Rebind = 'B',   // a move of a tape waiting for its timer recording
};

struct CopyIntent {
  CopyIntentKind Kind = CopyIntentKind::Copy;
  uint32_t SourceID = 0;
  uint32_t NewID = 0;    // 0 until the new tape is registered
  std::string SourceUid; // the source's UID, which a move gives the new tape
  std::string NewUid;    // the UID the new tape is registered with
  // A move's new tape is complete and the source's delete has begun: the
  // move is finished rather than taken back.
  bool Committed = false;
  // The members of one group operation (a list tape and the tapes it plays)
  // share a key, and are finished or taken back together: one committed
  // line commits them all. Empty for a tape on its own.
  std::string Group;
};

// One line per intent; parseCopyIntents is false on any line that is not
// one (the file is only ever replaced whole, so that means it was not ours).
std::string formatCopyIntents(const std::vector<CopyIntent> &Intents);
bool parseCopyIntents(std::string_view Text, std::vector<CopyIntent> &Intents);

// The path of the intent file.
std::string copyIntentPath();

// The intent of one operation of this process, written by begin() and
// rewritten by update(); it leaves the file when the operation ends (the
// object goes), whether it succeeded or its failure path has put things
// back. A process killed meanwhile never runs that: its line stays.
class CopyIntentRecord {
public:
  CopyIntentRecord() = default;
  ~CopyIntentRecord() { end(); }
  CopyIntentRecord(const CopyIntentRecord &) = delete;
  CopyIntentRecord &operator=(const CopyIntentRecord &) = delete;

  // Makes a fresh UID for the new tape and writes the intent: 0; 7001,
  // 7008, 7009 or 7014 when the file cannot be read or written (the
  // operation must not start then), 11014 when no UID can be made, 9003.
  // A member of a group names the group's key.
  DWORD begin(CopyIntentKind Kind, uint32_t SourceID, const std::string &Group = {});
  // The new tape's ID, once registered with newUid().
  DWORD setNewTape(uint32_t NewID);
  // Written before a move deletes its source; uncommit() before a move whose
  // delete failed takes its new tape back (0 when written: only then may
  // it).
  DWORD commit();
  DWORD uncommit();
  // The UID to register the new tape with.
  const GUID &newUid() const { return NewUid; }
  // Removes the line (a failure leaves it to the start-up check).
  void end();

private:
  friend class CopyIntentGroup;
  DWORD write();
  CopyIntent Intent;
  GUID NewUid = {};
  bool Written = false;
};

// The intents of a group operation: one line per member, each written
// before its member's new tape is made, all committed in one replacement
// before the first source is deleted. A kill before the commit takes every
// member's new tape back; after it, the start-up check deletes the sources
// that are left.
class CopyIntentGroup {
public:
  CopyIntentGroup() = default;
  ~CopyIntentGroup() { end(); }
  CopyIntentGroup(const CopyIntentGroup &) = delete;
  CopyIntentGroup &operator=(const CopyIntentGroup &) = delete;

  // A new member's intent, begun (the codes of CopyIntentRecord::begin).
  // The record stays the group's; it lives until the group ends.
  DWORD add(CopyIntentKind Kind, uint32_t SourceID, CopyIntentRecord *&Member);
  // Every member's line committed at once; uncommit() before the group,
  // after a failed commit, takes its new tapes back (0 when written: only
  // then may it).
  DWORD commit();
  DWORD uncommit();
  // Removes every member's line.
  void end();

private:
  DWORD setCommitted(bool Committed);
  std::string Key;
  std::vector<std::unique_ptr<CopyIntentRecord>> Members;
};

} // namespace vaultdb

// The first client's start-up check of the copies and moves a kill cut
// short: each is rolled back (the new tape deleted, renamed data files
// given back to the source, a rebound timer recording bound back) or, when
// committed, finished (the source deleted). A line that cannot be settled
// now stays for the next start. Other clients do nothing here.
DWORD _KavoFinishCutCopies(HWND Window, DWORD FirstClient);
