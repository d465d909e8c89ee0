// Access units and the fixed rings that hold them inside the multiplexer core.
#pragma once

#include <array>
#include <cstdint>

namespace psmux {

// Type bits of an access unit.
enum : uint32_t {
  AU_I = 1,
  AU_P = 2,
  AU_B = 4,
  AU_HEADERS = 16,  // sequence and GOP header bytes before a picture
};

struct AccessUnit {
  uint32_t Type;
  uint32_t Size;   // bytes
  uint64_t Dts;    // 27 MHz ticks
  uint64_t Pts;
  uint32_t Flag;   // passed to the pack report (video: the picture wrote a thumbnail)
  uint32_t Last;   // the stream's last access unit
};
static_assert(sizeof(AccessUnit) == 32);

inline bool carriesTimeStamps(const AccessUnit &Au) { return (Au.Type & (AU_I | AU_P | AU_B)) != 0; }

// A ring of N entries. Nothing is allocated; a push onto a full ring fails
// and the caller turns that into the core's error.
template <typename T, uint32_t N> class FixedRing {
public:
  bool empty() const { return Count == 0; }
  uint32_t size() const { return Count; }
  bool push(const T &Au) {
    if (Count == N)
      return false;
    Items[(Head + Count) % N] = Au;
    ++Count;
    return true;
  }
  T &operator[](uint32_t I) { return Items[(Head + I) % N]; }
  const T &operator[](uint32_t I) const { return Items[(Head + I) % N]; }
  T &front() { return Items[Head]; }
  T &back() { return Items[(Head + Count - 1) % N]; }
  void popFront() {
    Head = (Head + 1) % N;
    --Count;
  }
  void clear() { Head = Count = 0; }

private:
  std::array<T, N> Items{};
  uint32_t Head = 0;
  uint32_t Count = 0;
};

constexpr uint32_t AuRingSize = 256;
using AuRing = FixedRing<AccessUnit, AuRingSize>;
constexpr uint32_t ReorderSlots = 32;

} // namespace psmux
