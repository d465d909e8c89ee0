// Movie data in memory for the scanner's tests and fuzz target.
#pragma once

#include "platform/outside/gopinfo/gop_scanner.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace gopinfo::test {

class MemorySource final : public MovieSource {
public:
  explicit MemorySource(std::string Data) : Data(std::move(Data)) {}
  size_t read(uint64_t Offset, uint8_t *Buffer, size_t Length) override {
    ++Reads;
    if (Offset >= Data.size())
      return 0;
    size_t Count = std::min<size_t>(Length, Data.size() - size_t(Offset));
    std::memcpy(Buffer, Data.data() + Offset, Count);
    return Count;
  }
  std::string Data;
  int Reads = 0;
};

} // namespace gopinfo::test
