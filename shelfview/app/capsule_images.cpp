/*
 * Finds a capsule's picture by binary search in a constant table, and pairs each closed cabinet
 * picture with its open one through two opposite switches. The functions keep no state, so they
 * can be called in any order.
 */
#include "shelfview/app/capsule_images.h"

#include <algorithm>
#include <iterator>

namespace shelfview {

namespace {

struct StateImage {
  uint32_t State;
  int Image;
};
// Sorted by state word.
constexpr StateImage LargeImages[] = {
    {0, 0},      {1, 7},      {3, 23},     {5, 4},      {16, 3},     {17, 14},    {33, 17},   {49, 20},
    {256, 2},    {257, 11},   {512, 26},   {513, 10},   {517, 28},   {528, 27},   {529, 16},  {545, 19},
    {561, 22},   {768, 29},   {769, 13},   {1025, 9},   {1027, 25},  {1029, 6},   {1041, 15}, {1057, 18},
    {1073, 21},  {1281, 12},  {32768, 1},  {32769, 8},  {32771, 24}, {32773, 5},
};

} // namespace

int LargeCapsuleImage(uint32_t StateWord) {
  // No table row has bits 0x10 and 0x100 together. State 0x111 becomes 0x11, which is 17 and gives
  // picture 14.
  if (StateWord & 0x10)
    StateWord &= ~uint32_t(0x100);
  // The search gives the first row not below the state, so equality must still be tested: 9 lands
  // on row 16 and falls through to 7.
  const auto Found = std::lower_bound(std::begin(LargeImages), std::end(LargeImages), StateWord,
                                      [](const StateImage &E, uint32_t S) { return E.State < S; });
  if (Found != std::end(LargeImages) && Found->State == StateWord)
    return Found->Image;
  // Any other movie capsule looks like a plain one, any other list capsule
  // like a plain list.
  return (StateWord & 1) ? 7 : 0;
}

int SelectedCabinetImage(int Image) {
  switch (Image) {
  case 0:
    return 2;
  case 1:
    return 3;
  case 4:
    return 5;
  case 6:
    return 7;
  default:
    return Image;
  }
}

int UnselectedCabinetImage(int Image) {
  switch (Image) {
  case 2:
    return 0;
  case 3:
    return 1;
  case 5:
    return 4;
  case 7:
    return 6;
  default:
    return Image;
  }
}

} // namespace shelfview
