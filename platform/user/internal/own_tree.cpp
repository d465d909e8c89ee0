/*
 * Answers questions about windows from the process's own table while holding its lock. No sibling
 * links are stored: stacking order is worked out on each call by comparing places, so a query
 * scans the table instead of following a list. In the own functions an empty optional means the
 * table cannot answer, while 0 is a definite "no such window"; windowFacts turns to the directory
 * itself.
 */
#include "platform/user/internal/own_tree.h"

#include "platform/user/user.h"

#include <tuple>

namespace tavisk::user {

static WindowKind kindOf(const Window &W) {
  // MessageOnly is tested first, so it wins over Child when both are set.
  return W.MessageOnly ? WindowKind::MessageOnly : W.Child ? WindowKind::Child : WindowKind::TopLevel;
}

std::optional<WindowFacts> windowFacts(HWND Window) {
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    auto It = P.Windows.find(handleValue(Window));
    if (It != P.Windows.end()) {
      const tavisk::user::Window &W = *It->second;
      return WindowFacts{handleValue(W.Handle), kindOf(W), handleValue(W.Parent), W.Style, W.Id,
                         W.Rect, W.Client};
    }
  }
  // The process lock was released with the block above, so it is not held during the directory
  // lookup.
  std::optional<WindowRecord> R = directory::lookup(handleValue(Window));
  if (!R)
    return std::nullopt;
  return WindowFacts{R->Handle, R->Kind, R->Parent, R->Style, R->Id, R->Rect, R->Client};
}

namespace own {

// Siblings stack by (Seq, Handle), the greatest on top, as childrenOf lists
// them.
using Place = std::tuple<int64_t, uint32_t>;

static Place placeOf(const Window &W) { return {W.Seq, handleValue(W.Handle)}; }

// The child of Parent with the greatest place below Limit that Accept takes,
// in one pass over the process's windows; 0 for none. The caller holds the
// process lock.
template <class F>
static uint32_t topChildBelow(const ProcessState &P, uint32_t Parent, const Place &Limit, F &&Accept) {
  uint32_t Found = 0;
  Place Best{};
  for (const auto &[Handle, W] : P.Windows) {
    if (!W->Child || handleValue(W->Parent) != Parent || !Accept(*W))
      continue;
    Place Here = placeOf(*W);
    // Limit is exclusive, so a window's own place as Limit leaves that window out. With siblings
    // at Seq 3, 5 and 8, a Limit at 8 finds 5. The test of Found lets the first candidate in
    // whatever Best starts as.
    if (Here < Limit && (!Found || Best < Here)) {
      Found = Handle;
      Best = Here;
    }
  }
  return Found;
}

static constexpr Place Highest{INT64_MAX, UINT32_MAX};

std::optional<uint32_t> firstChild(uint32_t Parent) {
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Guard(P.Lock);
  if (!P.Windows.count(Parent))
    return std::nullopt;
  return topChildBelow(P, Parent, Highest, [](const Window &) { return true; });
}

std::optional<uint32_t> childWithId(uint32_t Parent, int32_t Id) {
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Guard(P.Lock);
  if (!P.Windows.count(Parent))
    return std::nullopt;
  return topChildBelow(P, Parent, Highest, [Id](const Window &W) { return W.Id == Id; });
}

std::optional<uint32_t> sibling(uint32_t Handle, UINT Command) {
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Guard(P.Lock);
  auto It = P.Windows.find(Handle);
  if (It == P.Windows.end() || !It->second->Child)
    return std::nullopt;
  const Window &W = *It->second;
  const uint32_t Parent = handleValue(W.Parent);
  // With a foreign parent, siblings may belong to other processes too, and this table would give a
  // partial answer.
  if (!P.Windows.count(Parent))
    return std::nullopt;
  const Place Mine = placeOf(W);
  auto any = [](const Window &) { return true; };
  switch (Command) {
  case GW_HWNDFIRST:
    return topChildBelow(P, Parent, Highest, any);
  case GW_HWNDNEXT:
    return topChildBelow(P, Parent, Mine, any);
  case GW_HWNDLAST:
  case GW_HWNDPREV: {
    // The lowest sibling, or the lowest one above this window.
    uint32_t Found = 0;
    Place Best{};
    for (const auto &[Other, O] : P.Windows) {
      if (!O->Child || handleValue(O->Parent) != Parent)
        continue;
      Place Here = placeOf(*O);
      // From Seq 3 among 3, 5 and 8, GW_HWNDPREV skips 3 and settles on 5; GW_HWNDLAST skips
      // nothing and settles on 3.
      if (Command == GW_HWNDPREV && !(Mine < Here))
        continue;
      if (!Found || Here < Best) {
        Found = Other;
        Best = Here;
      }
    }
    return Found;
  }
  default:
    return std::nullopt;
  }
}

} // namespace own
} // namespace tavisk::user
