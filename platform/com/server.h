// What every in-process server is built from: a reference-counted object
// base that supports aggregation, the one class factory, the module's lock
// count that DllCanUnloadNow answers from, and a process-wide count of live
// objects for tests.
//
// The module count lives in this header on purpose: each server module that
// includes it gets its own (symbols are hidden by default), so one module's
// live objects never keep another from unloading.
#pragma once

#include "platform/com/unknown.h"

#include <atomic>
#include <new>

namespace tavisk::com {

// Every object built on UnknownBase, in every module of the process.
TAVISK_PLATFORM_API long liveObjects();
TAVISK_PLATFORM_API void noteObjectCreated();
TAVISK_PLATFORM_API void noteObjectDestroyed();

// Objects and server locks of this module.
inline std::atomic<long> &moduleLockCount() {
  static std::atomic<long> Count{0};
  return Count;
}
inline HRESULT moduleCanUnloadNow() { return moduleLockCount().load() == 0 ? S_OK : S_FALSE; }

} // namespace tavisk::com

// The unknown an aggregating outer object holds: its QueryInterface answers
// for the inner object itself, while the inner object's public IUnknown
// delegates to the outer one.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID Iid, void **Object) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

protected:
  ~INonDelegatingUnknown() = default;
};

namespace tavisk::com {

// Reference counting, aggregation and the live counts. A derived class lists
// its interfaces in NonDelegatingQueryInterface (calling this one last) and
// puts TAVISK_DELEGATING_IUNKNOWN in its body.
//
// The inner (non-delegating) unknown is a small member object of its own, a
// true IUnknown whose calls go to the NonDelegating methods: an aggregating
// outer object holds it, and a stand-alone object is its own owner through it.
class UnknownBase : public INonDelegatingUnknown {
public:
  explicit UnknownBase(IUnknown *Outer) : Inner(this), Owner(Outer ? Outer : &Inner) {
    ++moduleLockCount();
    noteObjectCreated();
  }
  UnknownBase(const UnknownBase &) = delete;
  UnknownBase &operator=(const UnknownBase &) = delete;
  virtual ~UnknownBase() {
    noteObjectDestroyed();
    --moduleLockCount();
  }

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    if (Iid == IID_IUnknown) {
      *Object = &Inner;
      NonDelegatingAddRef();
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override { return ++References; }
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override {
    ULONG Left = --References;
    if (Left == 0) {
      // Guards against a destructor that takes and drops a reference.
      References = 1;
      delete this;
    }
    return Left;
  }

  IUnknown *GetOwner() const { return Owner; }
  // The inner unknown, what an aggregating object holds.
  IUnknown *innerUnknown() { return &Inner; }
  ULONG references() const { return References; }

protected:
  // Hands out Interface with a reference taken through the owner.
  static HRESULT getInterface(IUnknown *Interface, void **Object) {
    *Object = Interface;
    Interface->AddRef();
    return S_OK;
  }

private:
  class InnerUnknown final : public IUnknown {
  public:
    explicit InnerUnknown(UnknownBase *Self) : Self(Self) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
      return Self->NonDelegatingQueryInterface(Iid, Object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Self->NonDelegatingAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Self->NonDelegatingRelease(); }

  private:
    UnknownBase *Self;
  };

  InnerUnknown Inner;
  IUnknown *const Owner;
  std::atomic<ULONG> References{0};
};

using CreateInstanceFunction = HRESULT (*)(IUnknown *Outer, REFIID Iid, void **Object);

// Makes a T (constructed from the outer unknown) and asks it for Iid; the
// object's first reference comes from that answer.
template <class T> HRESULT createInstance(IUnknown *Outer, REFIID Iid, void **Object) {
  T *Made = new (std::nothrow) T(Outer);
  if (!Made)
    return E_OUTOFMEMORY;
  Made->NonDelegatingAddRef();
  HRESULT Result = Made->NonDelegatingQueryInterface(Iid, Object);
  Made->NonDelegatingRelease();
  return Result;
}

// The class factory of every server. An outer unknown may only ask for
// IID_IUnknown (it must hold the inner unknown), and only classes that
// allow aggregation accept one at all.
class ClassFactory final : public IClassFactory {
public:
  ClassFactory(CreateInstanceFunction Create, bool Aggregatable) : Create(Create), Aggregatable(Aggregatable) {
    ++moduleLockCount();
    noteObjectCreated();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    if (Iid == IID_IUnknown || Iid == IID_IClassFactory) {
      *Object = static_cast<IClassFactory *>(this);
      AddRef();
      return S_OK;
    }
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG Left = --References;
    if (Left == 0)
      delete this;
    return Left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *Outer, REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    *Object = nullptr;
    if (Outer && (!Aggregatable || Iid != IID_IUnknown))
      return CLASS_E_NOAGGREGATION;
    return Create(Outer, Iid, Object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL Lock) override {
    if (Lock)
      ++moduleLockCount();
    else
      --moduleLockCount();
    return S_OK;
  }

private:
  ~ClassFactory() {
    noteObjectDestroyed();
    --moduleLockCount();
  }

  CreateInstanceFunction Create;
  bool Aggregatable;
  std::atomic<ULONG> References{1};
};

// One row per class a module serves; DllGetClassObject looks Clsid up here.
struct ClassEntry {
  const CLSID *Clsid;
  CreateInstanceFunction Create;
  bool Aggregatable;
};

template <size_t N>
HRESULT getClassObject(const ClassEntry (&Classes)[N], REFCLSID Clsid, REFIID Iid, void **Object) {
  if (!Object)
    return E_POINTER;
  *Object = nullptr;
  for (const ClassEntry &Entry : Classes) {
    if (*Entry.Clsid != Clsid)
      continue;
    auto *Factory = new (std::nothrow) ClassFactory(Entry.Create, Entry.Aggregatable);
    if (!Factory)
      return E_OUTOFMEMORY;
    HRESULT Result = Factory->QueryInterface(Iid, Object);
    Factory->Release();
    return Result;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace tavisk::com

// The public IUnknown of an object built on UnknownBase: every call goes to
// its owner, which is the object itself unless it is aggregated.
#define TAVISK_DELEGATING_IUNKNOWN                                                                         \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void **Object) override {                          \
    return GetOwner()->QueryInterface(Iid, Object);                                                        \
  }                                                                                                        \
  ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }                               \
  ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }
