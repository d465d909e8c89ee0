// Fixtures written as hex text: "00 00 01 BA" and "FF*20" (twenty FF bytes).
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace netsrc::test {

// Splits on white space. The value before a star is hexadecimal, the count after it decimal.
// Without a star, find gives npos, so substr takes the whole word and the count is 1.
inline std::vector<uint8_t> hex(const std::string &Text) {
  std::vector<uint8_t> Bytes;
  std::istringstream In(Text);
  std::string Word;
  while (In >> Word) {
    const size_t Star = Word.find('*');
    const uint8_t Value = uint8_t(std::stoul(Word.substr(0, Star), nullptr, 16));
    const size_t Count = Star == std::string::npos ? 1 : std::stoul(Word.substr(Star + 1));
    Bytes.insert(Bytes.end(), Count, Value);
  }
  return Bytes;
}

// At + Count must not go past the end of Bytes.
inline std::vector<uint8_t> slice(const std::vector<uint8_t> &Bytes, size_t At, size_t Count) {
  return std::vector<uint8_t>(Bytes.begin() + At, Bytes.begin() + At + Count);
}

} // namespace netsrc::test
