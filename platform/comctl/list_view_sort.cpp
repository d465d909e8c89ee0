// Sorting by the program's comparison. The comparison is outside code: it
// may contradict itself or change the list while the sort runs, so the sort
// works on a snapshot with a merge sort (which only ever moves what it has
// and never reads past a run), then puts the items still present in the
// order found, items added meanwhile after them.
#include "platform/comctl/internal/list_view_state.h"

#include <unordered_map>

namespace tavisk::comctl {

namespace {

struct Entry {
  uint64_t Id;
  LPARAM Key; // what the comparison is given: the item's data or index
};

// A stable bottom-up merge sort; Less is asked only about two entries of
// the runs being merged, whatever it answers.
template <class Less> void mergeSort(std::vector<Entry> &Items, Less Before) {
  std::vector<Entry> Buffer(Items.size());
  const size_t N = Items.size();
  for (size_t Width = 1; Width < N; Width *= 2) {
    for (size_t Left = 0; Left < N; Left += 2 * Width) {
      const size_t Middle = std::min(Left + Width, N), Right = std::min(Left + 2 * Width, N);
      size_t A = Left, B = Middle, Out = Left;
      while (A < Middle && B < Right)
        Buffer[Out++] = Before(Items[B], Items[A]) ? Items[B++] : Items[A++];
      while (A < Middle)
        Buffer[Out++] = Items[A++];
      while (B < Right)
        Buffer[Out++] = Items[B++];
    }
    Items.swap(Buffer);
  }
}

} // namespace

bool sortItems(HWND List, ListViewState &S, PFNLVCOMPARE Compare, LPARAM Param, bool ByIndex) {
  if (!Compare || S.Sorting)
    return false; // a comparison that sorts again gets no nested sort
  if (S.Edit)
    endEdit(List, S, false);
  std::vector<Entry> Order;
  Order.reserve(S.Items.size());
  for (int I = 0; I < itemCount(S); ++I) {
    const ListItem &It = S.Items[static_cast<size_t>(I)];
    Order.push_back(Entry{It.Id, ByIndex ? static_cast<LPARAM>(I) : It.Param});
  }
  S.Sorting = true;
  mergeSort(Order, [&](const Entry &A, const Entry &B) { return Compare(A.Key, B.Key, Param) < 0; });
  S.Sorting = false;

  // Put the items back by the sorted ids; whatever the comparison added
  // keeps its place after them, whatever it removed stays removed.
  std::unordered_map<uint64_t, size_t> Where;
  Where.reserve(S.Items.size());
  for (size_t I = 0; I < S.Items.size(); ++I)
    Where.emplace(S.Items[I].Id, I);
  std::vector<ListItem> Sorted;
  Sorted.reserve(S.Items.size());
  std::vector<bool> Taken(S.Items.size(), false);
  for (const Entry &E : Order) {
    auto It = Where.find(E.Id);
    if (It == Where.end() || Taken[It->second])
      continue;
    Taken[It->second] = true;
    Sorted.push_back(std::move(S.Items[It->second]));
  }
  for (size_t I = 0; I < S.Items.size(); ++I)
    if (!Taken[I])
      Sorted.push_back(std::move(S.Items[I]));
  S.Items = std::move(Sorted);

  // The focus and the selection mark follow their items.
  S.Focus = -1;
  for (int I = 0; I < itemCount(S); ++I)
    if (S.Items[static_cast<size_t>(I)].State & LVIS_FOCUSED)
      S.Focus = I;
  S.SelectionMark = S.Focus;
  InvalidateRect(List, nullptr, TRUE);
  return true;
}

} // namespace tavisk::comctl
