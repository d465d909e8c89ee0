// The time stamps of input samples, waiting for their pictures: a ring of 16
// slots keyed by the index of the first picture that began in the sample.
// The receive lock guards every use.
#pragma once

#include <cstdint>

namespace mvdecfilt {

class StampRing {
public:
  static constexpr int kSlots = 16;

  StampRing() { reset(); }
  // Keeps Time for picture Index, over whatever the slot held: a stamp 16
  // pictures older that was never taken is lost, and that picture's time is
  // extrapolated.
  void put(int64_t Time, int32_t Index) {
    const int Slot = Index & (kSlots - 1);
    Valid[Slot] = true;
    Key[Slot] = Index;
    Times[Slot] = Time;
    Last = Slot;
  }
  // Takes the stamp of picture Index. The slot is emptied even when it held
  // another picture's stamp.
  bool take(int32_t Index, int64_t &Time) {
    const int Slot = Index & (kSlots - 1);
    if (!Valid[Slot])
      return false;
    Valid[Slot] = false;
    if (Key[Slot] != Index)
      return false;
    Time = Times[Slot];
    return true;
  }
  // The stamp put last, taken or not.
  bool last(int64_t &Time) const {
    if (Last < 0)
      return false;
    Time = Times[Last];
    return true;
  }
  void reset() {
    for (int I = 0; I < kSlots; ++I) {
      Valid[I] = false;
      Key[I] = -1;
    }
    Last = -1;
  }

private:
  bool Valid[kSlots];
  int32_t Key[kSlots];
  int64_t Times[kSlots] = {};
  int Last = -1;
};

}  // namespace mvdecfilt
