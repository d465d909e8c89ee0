#include "capgraph/tuner_claim.h"

#include <atomic>
#include <cstdint>

namespace capgraph {

// A named mapping exists while any process holds a handle to it, so the
// holder's handle is what keeps the claim; others open it only for a look.
// The flag tells a claim from a mapping that a look keeps open a moment
// after its holder let go.
struct TunerClaim::Shared {
  std::atomic<uint32_t> Active;
  std::atomic<uint32_t> Channel;
  std::atomic<uint32_t> Input;
};

namespace {

// The card is hardware: one claim for every session of the machine.
constexpr const char *ClaimName = "Global\\Tavisk Capgraph Tuner Recording";

} // namespace

bool TunerClaim::take(const Recorded &What) {
  if (!View) {
    HANDLE Made = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Shared), ClaimName);
    if (!Made)
      return false;
    auto *Mapped = static_cast<Shared *>(MapViewOfFile(Made, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
    uint32_t Free = 0;
    if (!Mapped || !Mapped->Active.compare_exchange_strong(Free, 1)) {
      if (Mapped)
        UnmapViewOfFile(Mapped);
      CloseHandle(Made);
      return false;
    }
    Mapping = Made;
    View = Mapped;
  }
  View->Channel = What.Channel;
  View->Input = What.Input;
  return true;
}

void TunerClaim::release() {
  if (!View)
    return;
  View->Active = 0;
  UnmapViewOfFile(View);
  CloseHandle(Mapping);
  View = nullptr;
  Mapping = nullptr;
}

bool TunerClaim::heldElsewhere(Recorded *What) const {
  if (View)
    return false;
  HANDLE Look = OpenFileMapping(FILE_MAP_READ, FALSE, ClaimName);
  if (!Look)
    return false;
  bool Held = false;
  if (auto *Mapped = static_cast<Shared *>(MapViewOfFile(Look, FILE_MAP_READ, 0, 0, sizeof(Shared)))) {
    Held = Mapped->Active.load() != 0;
    if (Held && What) {
      What->Channel = Mapped->Channel.load();
      What->Input = Mapped->Input.load();
    }
    UnmapViewOfFile(Mapped);
  }
  CloseHandle(Look);
  return Held;
}

} // namespace capgraph
