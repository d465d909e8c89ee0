/*
 * Orders tape entries by time or by name with stable sorts, the names through a byte comparison
 * that folds ASCII case.
 */
#include "tvserver/catalogue/tape_sort.h"

#include <algorithm>

namespace tvserver::catalogue {

static unsigned char folded(char C) {
  // Working on unsigned values ranks bytes from 0x80 up above ASCII, whatever the sign of char.
  unsigned char U = static_cast<unsigned char>(C);
  return U >= 'A' && U <= 'Z' ? U + ('a' - 'A') : U;
}

int compareNames(std::string_view A, std::string_view B) {
  size_t Common = std::min(A.size(), B.size());
  for (size_t I = 0; I < Common; ++I) {
    unsigned char X = folded(A[I]), Y = folded(B[I]);
    if (X != Y)
      return X < Y ? -1 : 1;
  }
  // When the common part is equal the shorter name comes first: "News" before "news 2".
  return A.size() == B.size() ? 0 : A.size() < B.size() ? -1 : 1;
}

void sortTapeList(std::vector<TapeListEntry> &List, int Mode) {
  auto ByTime = [](const TapeListEntry &A, const TapeListEntry &B) { return A.RecordSeconds < B.RecordSeconds; };
  auto ByName = [](const TapeListEntry &A, const TapeListEntry &B) { return compareNames(A.Name, B.Name) < 0; };
  switch (Mode) {
  case 1:
    std::stable_sort(List.begin(), List.end(), ByTime);
    break;
  case -1:
    // Swapping the arguments, rather than reversing an ascending sort, keeps ties in place: times
    // 5, 9, 5 become 9, the first 5, the second 5.
    std::stable_sort(List.begin(), List.end(), [&](auto &A, auto &B) { return ByTime(B, A); });
    break;
  case 2:
    std::stable_sort(List.begin(), List.end(), ByName);
    break;
  case -2:
    std::stable_sort(List.begin(), List.end(), [&](auto &A, auto &B) { return ByName(B, A); });
    break;
  default:
    break;
  }
}

} // namespace tvserver::catalogue
