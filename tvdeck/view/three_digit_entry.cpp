/*
 * Keeps the latest three digits, oldest first, and reads them as one decimal number on commit.
 */
#include "tvdeck/view/three_digit_entry.h"

namespace tvdeck {

ThreeDigitEntry::Result ThreeDigitEntry::press(int Key) {
  if (Key >= 0 && Key <= 9) {
    if (Count < 3) {
      Digits[size_t(Count++)] = Key;
    } else {
      Digits[0] = Digits[1];
      Digits[1] = Digits[2];
      Digits[2] = Key;
    }
    return {Action::Digit, std::nullopt};
  }
  if (Key != CommitKey)
    return {};
  // Digits fill from the front, so a lone 5 must move to the units place or it would read as 500.
  if (Count == 1)
    Digits = {0, 0, Digits[0]};
  else if (Count == 2)
    Digits = {0, Digits[0], Digits[1]};
  Result Out{Action::Commit, std::nullopt};
  if (Count > 0) {
    const int Number = Digits[0] * 100 + Digits[1] * 10 + Digits[2];
    if (Number != 0)
      Out.Number = Number;
  }
  clear();
  return Out;
}

} // namespace tvdeck
