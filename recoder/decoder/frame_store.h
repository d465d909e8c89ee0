// A picture in planar 4:2:0, or a view on one field of another store.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvdec {

struct FrameStore {
  uint8_t *Raw = nullptr;       // owned allocation; null for a view
  uint8_t *Y = nullptr, *Cb = nullptr, *Cr = nullptr;  // planes, 32-byte aligned in owning stores
  int32_t LumaPitch = 0, LumaLines = 0, ChromaPitch = 0, ChromaLines = 0;
  int32_t Width = 0;            // luma bytes a row holds (equals the pitch in owning stores)
  int32_t HeldType = 0;         // 0 nothing waits for output, else the held picture's coding type
  int32_t FieldMask = 0;        // OR of the picture structures decoded into the store (3 complete)
  int32_t TemporalRef = 0;      // temporal_reference of the held picture
  // Bounds of the owning allocation's planes, carried into views, so that
  // every prediction can be checked to stay inside them.
  const uint8_t *Begin = nullptr, *End = nullptr;
  // The same bounds as offsets from Y (YLow <= offset < YHigh), and from
  // the chroma planes (the offsets inside the allocation from Cb and from
  // Cr alike): what a prediction checks per block, settled once per store.
  ptrdiff_t YLow = 0, YHigh = 0, CLow = 0, CHigh = 0;

  FrameStore() = default;
  FrameStore(const FrameStore &) = delete;
  FrameStore &operator=(const FrameStore &) = delete;
  ~FrameStore() { release(); }

  // Sizes the store; unchanged sizes keep it as it is. Luma is cleared to 0,
  // chroma to 128. A failed allocation leaves the store empty.
  bool allocate(int W, int H);
  void clear();
  // Binds a view: Which 3 is the whole store, 1 its top field, 2 its bottom field.
  void bind(const FrameStore &Store, int Which);
  void release();
  // Forgets the pending output state; the pixels stay.
  void forget() { HeldType = FieldMask = TemporalRef = 0; }
  bool empty() const { return Y == nullptr; }

private:
  void settleBounds();
};

}  // namespace mvdec
