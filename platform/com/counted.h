// IUnknown for an object that answers one interface besides IUnknown itself:
// counted from one (the creator holds the first reference), deleted by the
// last Release, safe to count from any thread.
#pragma once

#include "platform/com/unknown.h"

#include <atomic>

namespace tavisk::com {

template <class Interface, const IID &Own> class Counted : public Interface {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    if (Iid != IID_IUnknown && Iid != Own) {
      *Object = nullptr;
      return E_NOINTERFACE;
    }
    *Object = static_cast<Interface *>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG Left = --References;
    if (Left == 0)
      delete this;
    return Left;
  }

protected:
  Counted() = default;
  virtual ~Counted() = default;

private:
  std::atomic<ULONG> References{1};
};

} // namespace tavisk::com
