// The remote control's three-digit channel entry: digits gather up to three
// (a fourth pushes the first out), and a commit (key 12, or the time-out)
// turns what was entered into a channel number, padded with zeros in front.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tvdeck {

class ThreeDigitEntry {
public:
  static constexpr int CommitKey = 12;

  enum class Action { None, Digit, Commit };
  struct Result {
    Action Done = Action::None;
    // The number entered, on a commit that names one (000 names none).
    std::optional<int> Number;
  };

  // Key 0 to 9 is a digit, 12 commits; any other key changes nothing.
  Result press(int Key);
  int count() const { return Count; }
  int digit(int Index) const { return Digits[size_t(Index)]; }
  void clear() { Count = 0, Digits = {}; }

private:
  std::array<int, 3> Digits{};
  int Count = 0;
};

} // namespace tvdeck
