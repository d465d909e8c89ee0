// The over-dub check: of two overlapping reservations one is removed. Each
// reservation is read once; the pairs are compared in start order without
// reading again, so the check costs one read per reservation.
#include "schedmgr/sched/task_list.h"

#include "schedmgr/res_text.h"

#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace schedmgr {

void CTaskList::RemoveOverDubReserve(DWORD ReserveID) {
  CReserve R;
  if (!GetReserve(ReserveID, R, true))
    return;
  Services.showNotice(resFormat(4201, {R.TapeName}));
  Log.LogNotice(resFormat(4201, {R.TapeName}));
  if (DWORD Code = retry([&] { return KavoDeleteReserve(Db, ReserveID, 1); }))
    logError(Code);
  MarkTapeNotRecorded(R.TapeID, resText(4200));
  std::erase_if(Reserves, [&](const CReserve &C) { return C.dwReserveID == ReserveID; });
}

void CTaskList::CheckReserveOverDub() {
  Log.LogText("-> CTaskList::CheckReserveOverDub()");
  if (Reserves.size() < 2) {
    Log.LogText("<- CTaskList::CheckReserveOverDub(). reserve num < 2");
    return;
  }
  // The current data of every reservation, read once.
  struct Entry {
    DWORD Id;
    std::optional<CReserve> Fresh;
    bool Removed = false;
  };
  std::vector<Entry> List;
  List.reserve(Reserves.size());
  for (const CReserve &R : Reserves) {
    Entry E{R.dwReserveID, CReserve{}};
    if (!GetReserve(R.dwReserveID, *E.Fresh, false))
      E.Fresh.reset();
    List.push_back(std::move(E));
  }
  // Start order of what was read (the list is sorted by the start it had
  // when it was built; another program may have moved one since).
  std::stable_sort(List.begin(), List.end(), [](const Entry &A, const Entry &B) {
    if (!A.Fresh || !B.Fresh)
      return bool(A.Fresh) && !B.Fresh;
    return A.Fresh->Start < B.Fresh->Start;
  });

  std::vector<DWORD> Remove;
  for (size_t I = 0; I < List.size(); ++I) {
    Entry &A = List[I];
    if (!A.Fresh) {
      Log.LogText(formatText("fail GetReserve(taskA.dwReserveID=%u)", {int64_t(A.Id)}));
      continue;
    }
    if (A.Removed)
      continue;
    const int64_t a = A.Fresh->Start, a2 = A.Fresh->End;
    for (size_t J = I + 1; J < List.size(); ++J) {
      Entry &B = List[J];
      if (!B.Fresh || B.Removed)
        continue;
      const int64_t b = B.Fresh->Start, b2 = B.Fresh->End;
      // In start order no later B can overlap A once one starts at its end.
      if (b >= a2)
        break;
      bool RemoveA = false;
      if (a == b)
        RemoveA = a2 < b2;
      if (RemoveA) {
        Log.LogText(formatText("RemoveOverDubReserve(taskA.dwReserveID=%u)", {int64_t(A.Id)}));
        RemoveOverDubReserve(A.Id);
        A.Removed = true;
        break;
      }
      Log.LogText(formatText("RemoveOverDubReserve(taskB.dwReserveID=%u)", {int64_t(B.Id)}));
      RemoveOverDubReserve(B.Id);
      B.Removed = true;
    }
  }
  Log.LogText("<- CTaskList::CheckReserveOverDub()");
}

} // namespace schedmgr
