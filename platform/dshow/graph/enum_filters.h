// The graph's filter enumerator: a snapshot of the filters, referenced.
#pragma once

#include "platform/dshow/base/base.h"

#include <atomic>
#include <vector>

namespace tavisk::dshow {

// Walks a private copy of the graph's filter list, so filters added or removed meanwhile do not
// disturb it. Each filter is referenced for the enumerator's lifetime and once more when Next
// hands it out; that second reference is the caller's to release.
class FilterEnumerator final : public IEnumFilters {
public:
  FilterEnumerator(std::vector<IBaseFilter *> Filters, size_t Position) : Filters(std::move(Filters)), Position(Position) {
    // The parameter of the same name has been moved from, so the loop must name the member.
    for (IBaseFilter *F : this->Filters)
      F->AddRef();
    tavisk::com::noteObjectCreated();
  }
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    if (Iid == IID_IUnknown || Iid == IID_IEnumFilters)
      return GetInterface(this, Object);
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++References; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG Left = --References;
    if (Left == 0)
      delete this;
    return Left;
  }
  STDMETHODIMP Next(ULONG Count, IBaseFilter **Out, ULONG *Fetched) override {
    // Without Fetched, a caller asking for several could not tell how many slots were filled.
    if (!Out || (Count > 1 && !Fetched))
      return E_POINTER;
    ULONG Got = 0;
    while (Got < Count && Position < Filters.size()) {
      Out[Got] = Filters[Position++];
      Out[Got++]->AddRef();
    }
    if (Fetched)
      *Fetched = Got;
    return Got == Count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG Count) override {
    // Landing exactly on the end still succeeds: with 3 filters at position 1, Skip(2) gives S_OK,
    // Skip(3) stops at 3 with S_FALSE.
    if (Position + Count > Filters.size()) {
      Position = Filters.size();
      return S_FALSE;
    }
    Position += Count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    Position = 0;
    return S_OK;
  }
  // The constructor references the filters again, so either enumerator may outlive the other.
  STDMETHODIMP Clone(IEnumFilters **Enum) override {
    if (!Enum)
      return E_POINTER;
    *Enum = new (std::nothrow) FilterEnumerator(Filters, Position);
    return *Enum ? S_OK : E_OUTOFMEMORY;
  }

private:
  ~FilterEnumerator() {
    for (IBaseFilter *F : Filters)
      F->Release();
    tavisk::com::noteObjectDestroyed();
  }
  std::vector<IBaseFilter *> Filters;
  size_t Position;
  std::atomic<ULONG> References{1};
};

} // namespace tavisk::dshow
