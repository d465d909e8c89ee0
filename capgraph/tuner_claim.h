// The card has one tuner, and every program's TV graph drives it: while one
// component instance records, what its tape shows must not change under it.
// The recording instance holds a machine-wide claim naming the channel and
// input it records; the other instances may look at that channel (the
// viewer previews what is being recorded) but are refused a tuning, an
// input or a frequency of their own, and a recording of their own, until
// the claim is let go. The claim lives while its holder does: a recorder
// that is killed leaves none behind.
#pragma once

#include "platform/kernel/kernel.h"

namespace capgraph {

class TunerClaim {
public:
  TunerClaim() = default;
  ~TunerClaim() { release(); }
  TunerClaim(const TunerClaim &) = delete;
  TunerClaim &operator=(const TunerClaim &) = delete;

  // What a claim names: the database channel ID and the video input.
  struct Recorded {
    DWORD Channel = 0;
    DWORD Input = 0;
  };

  // Claims the tuner for this instance's recording of What; false (nothing
  // claimed) while another instance holds it. Taking it again while held
  // updates what it names.
  bool take(const Recorded &What);
  // Lets the claim go; harmless when none is held.
  void release();
  bool held() const { return View != nullptr; }

  // The recording of another instance, when one holds the tuner.
  bool heldElsewhere(Recorded *What) const;

private:
  struct Shared;
  HANDLE Mapping = nullptr;
  Shared *View = nullptr;
};

} // namespace capgraph
