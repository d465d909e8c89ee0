// The first client's check of the cabinets' member lists against the tape
// table. A create, delete or move killed between its steps can leave a
// list naming a tape that is gone, or a tape missing from its cabinet's
// list; the tape table decides.
#include "vaultdb/catalogue/cabinet_table.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/tapes/tape_update.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace vaultdb;

static std::vector<uint32_t> membersOf(const std::string &Line) {
  std::vector<uint32_t> Tapes;
  size_t From = 0;
  while (From < Line.size()) {
    size_t End = Line.find(':', From);
    if (End == std::string::npos)
      End = Line.size();
    uint32_t Tape = uint32_t(std::strtoul(Line.substr(From, End - From).c_str(), nullptr, 10));
    if (Tape != 0)
      Tapes.push_back(Tape);
    From = End + 1;
  }
  return Tapes;
}

DWORD _KavoCheckCabinetMembersOnStart(HWND, DWORD FirstClient) {
  if (!FirstClient)
    return KAVO_OK;
  TableLockGuard TapeLock(LockTape);
  if (!TapeLock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TableLockGuard CabinetLock(LockTapelib);
  if (!CabinetLock.Taken())
    return KAVO_E_TAPELIB_LOCK_TIMEOUT;
  TapeTableHeader Header;
  if (DWORD Result = readTapeTableHeader(Header))
    return Result;
  std::map<uint32_t, std::set<uint32_t>> Expected;
  for (uint32_t Id = 1; Id <= TapeSlotCount; ++Id) {
    if (Header.Index[Id - 1] == TapeIndexFree)
      continue;
    TapeFields Fields;
    if (readTapeFields(Id, Fields) != 0)
      return KAVO_OK; // a table that cannot be read is no ground to change lists
    if (Fields.TapelibID > 0 && uint32_t(Fields.TapelibID) <= CentralCabinetSlots)
      Expected[uint32_t(Fields.TapelibID)].insert(Id);
  }
  CabinetTable Central = CabinetTable::central();
  std::vector<std::string> Lines;
  if (DWORD Result = Central.readMembers(Lines))
    return Result;
  bool Changed = false;
  for (uint32_t Cabinet = 1; Cabinet <= Lines.size(); ++Cabinet) {
    const std::set<uint32_t> &Want = Expected[Cabinet];
    std::vector<uint32_t> Kept;
    // Members beyond the local IDs (tapes of removable media) are not the
    // tape table's to judge.
    for (uint32_t Tape : membersOf(Lines[Cabinet - 1]))
      if ((Tape > TapeSlotCount || Want.count(Tape)) && std::find(Kept.begin(), Kept.end(), Tape) == Kept.end())
        Kept.push_back(Tape);
    for (uint32_t Tape : Want)
      if (std::find(Kept.begin(), Kept.end(), Tape) == Kept.end())
        Kept.push_back(Tape);
    std::string Line;
    for (uint32_t Tape : Kept)
      Line += std::to_string(Tape) + ":";
    if (Line != Lines[Cabinet - 1] && !(Line.empty() && membersOf(Lines[Cabinet - 1]).empty())) {
      Lines[Cabinet - 1] = Line;
      Changed = true;
    }
  }
  return Changed ? Central.writeMembers(Lines) : DWORD(KAVO_OK);
}
