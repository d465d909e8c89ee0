// A counted interface pointer for the managers' members: released when
// replaced, reset or destroyed.
#pragma once

#include "platform/com/com.h"

#include <utility>

namespace capgraph {

template <class T> class ComRef {
public:
  ComRef() = default;
  ~ComRef() { reset(); }
  ComRef(const ComRef &) = delete;
  ComRef &operator=(const ComRef &) = delete;
  ComRef(ComRef &&Other) noexcept : P(std::exchange(Other.P, nullptr)) {}

  void reset() {
    if (T *Old = std::exchange(P, nullptr))
      Old->Release();
  }
  // The pointer's address for a call that fills it; releases what it held.
  T **out() {
    reset();
    return &P;
  }
  void **outVoid() { return reinterpret_cast<void **>(out()); }
  T *get() const { return P; }
  T *operator->() const { return P; }
  explicit operator bool() const { return P != nullptr; }

  // Another interface of the same object into To.
  template <class U> HRESULT queryInto(REFIID Iid, ComRef<U> &To) const {
    if (!P)
      return E_POINTER;
    return P->QueryInterface(Iid, To.outVoid());
  }

private:
  T *P = nullptr;
};

} // namespace capgraph
