/*
 * Turns a category's registry subkeys into COM objects a caller can walk and bind.
 * CreateClassEnumerator gathers the subkey paths into a DeviceEnum, whose Next makes a
 * DeviceMoniker for each path. A moniker holds only that path: BindToStorage wraps it in a
 * DeviceBag that reads the registry, and BindToObject uses such a bag to find the class, create
 * the filter and let it load its settings. The list of devices is therefore fixed when the
 * enumerator is made, while their values are read at each request.
 */
#include "platform/dshow/tvcard/device_enum.h"

#include "platform/kernel/kernel.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace tavisk::tvcard {

namespace {

// Moniker results the storage header leaves out.
constexpr HRESULT MK_S_REDUCED_TO_SELF = 0x000401E2L;
constexpr DWORD MKSYS_NONE = 0;

// The text of a GUID with braces is 38 characters plus a terminator, so 40 is enough. OLE strings
// are plain char here, which is why sizeof can serve as the character count.
std::string instanceKeyOf(REFCLSID Category) {
  char Text[40];
  StringFromGUID2(Category, Text, sizeof Text);
  return std::string("CLSID\\") + Text + "\\Instance";
}

// A plain reference-counted object for the enumerator's helpers, which are
// never aggregated.
template <class Base> class Simple : public Base {
public:
  Simple() {
    ++tavisk::com::moduleLockCount();
    tavisk::com::noteObjectCreated();
  }
  // Undoes the constructor's steps in reverse, so the module still counts as in use until the
  // object's end has been noted.
  virtual ~Simple() {
    tavisk::com::noteObjectDestroyed();
    --tavisk::com::moduleLockCount();
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++References; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the member no longer exists after the delete.
    ULONG Left = --References;
    if (Left == 0)
      delete this;
    return Left;
  }

private:
  // Starts at one: whoever creates the object owns the first reference, and Next and BindToStorage
  // pass it to their caller without another AddRef.
  std::atomic<ULONG> References{1};
};

// The values of one device's key, read when asked.
class DeviceBag final : public Simple<IPropertyBag> {
public:
  explicit DeviceBag(std::string Key) : Key(std::move(Key)) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    if (Iid == IID_IUnknown || Iid == IID_IPropertyBag)
      return GetInterface(this, Object);
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  // A string value reads as a BSTR, a DWORD as VT_I4; a caller that asks for
  // another type (Value->vt on entry) gets it converted.
  STDMETHODIMP Read(LPCOLESTR Name, VARIANT *Value, IErrorLog *) override {
    // The key is opened anew on each call. A key that can't be opened gives E_FAIL, a value that
    // can't be read E_INVALIDARG, and a type other than string or DWORD E_FAIL.
    if (!Name || !Value)
      return E_POINTER;
    VARTYPE Wanted = Value->vt;
    HKEY Handle = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, Key.c_str(), 0, KEY_READ, &Handle) != ERROR_SUCCESS)
      return E_FAIL;
    BYTE Data[1024];
    // One byte is held back for the terminator written at Data[Size] below, since a registry
    // string may be stored without one. A value longer than 1023 bytes fails the query.
    DWORD Type = 0, Size = sizeof Data - 1;
    LONG Status = RegQueryValueEx(Handle, Name, nullptr, &Type, Data, &Size);
    RegCloseKey(Handle);
    if (Status != ERROR_SUCCESS)
      return E_INVALIDARG;
    VARIANT Read;
    VariantInit(&Read);
    if (Type == REG_SZ) {
      Data[Size] = 0;
      Read.vt = VT_BSTR;
      Read.bstrVal = SysAllocString(reinterpret_cast<const char *>(Data));
    } else if (Type == REG_DWORD && Size == sizeof(DWORD)) {
      Read.vt = VT_I4;
      memcpy(&Read.lVal, Data, sizeof(DWORD));
    } else {
      return E_FAIL;
    }
    // VT_EMPTY means the caller takes the value's own type. The plain copy hands the BSTR over to
    // the caller, so Read must not be cleared on this path.
    if (Wanted == VT_EMPTY || Wanted == Read.vt) {
      *Value = Read;
      return S_OK;
    }
    // On entry vt is only a request, not a sign of a held value. Resetting it keeps
    // VariantChangeType from trying to free what the caller never stored. A DWORD 1 asked for as
    // VT_BSTR comes back as the string "1".
    VariantInit(Value);
    HRESULT Result = VariantChangeType(Value, &Read, 0, Wanted);
    VariantClear(&Read);
    return Result;
  }
  // The bag is read-only: a filter can't save settings through it.
  STDMETHODIMP Write(LPCOLESTR, VARIANT *) override { return E_ACCESSDENIED; }

private:
  std::string Key;
};

// A device: binds to its property bag and to its filter, which it lets read
// the bag.
class DeviceMoniker final : public Simple<IMoniker> {
public:
  explicit DeviceMoniker(std::string Key) : Key(std::move(Key)) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    // These interfaces form one inheritance chain, so the same pointer answers for all four.
    if (Iid == IID_IUnknown || Iid == IID_IPersist || Iid == IID_IPersistStream || Iid == IID_IMoniker)
      return GetInterface(this, Object);
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP GetClassID(CLSID *Clsid) override {
    if (!Clsid)
      return E_POINTER;
    *Clsid = CLSID_CDeviceMoniker;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(IStream *) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IStream *, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER *) override { return E_NOTIMPL; }

  // Reads the class id from the device's own bag, creates that filter in-process and then asks it
  // for Iid. Object stays null until that last step.
  STDMETHODIMP BindToObject(IBindCtx *, IMoniker *, REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    *Object = nullptr;
    auto *Bag = new (std::nothrow) DeviceBag(Key);
    if (!Bag)
      return E_OUTOFMEMORY;
    VARIANT Text;
    VariantInit(&Text);
    // Asks Read for a string, so a value of another type would be converted before CLSIDFromString
    // sees it.
    Text.vt = VT_BSTR;
    HRESULT Result = Bag->Read("CLSID", &Text, nullptr);
    CLSID Clsid{};
    if (SUCCEEDED(Result))
      Result = CLSIDFromString(Text.bstrVal, &Clsid);
    VariantClear(&Text);
    IUnknown *Made = nullptr;
    if (SUCCEEDED(Result))
      Result = CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void **>(&Made));
    if (SUCCEEDED(Result)) {
      IPersistPropertyBag *Persist = nullptr;
      // A filter without IPersistPropertyBag is still bound, as Result keeps its success. One that
      // has it must load the bag successfully, or the whole bind fails with its error.
      if (SUCCEEDED(Made->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void **>(&Persist)))) {
        Result = Persist->Load(Bag, nullptr);
        Persist->Release();
      }
      if (SUCCEEDED(Result))
        Result = Made->QueryInterface(Iid, Object);
      // Drops the creation reference. After success the caller's interface keeps the filter alive;
      // after a failure this lets it go.
      Made->Release();
    }
    Bag->Release();
    return Result;
  }
  STDMETHODIMP BindToStorage(IBindCtx *, IMoniker *, REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    *Object = nullptr;
    // The interface is checked before the bag is made, so a refusal allocates nothing.
    if (Iid != IID_IPropertyBag && Iid != IID_IUnknown)
      return E_NOINTERFACE;
    auto *Bag = new (std::nothrow) DeviceBag(Key);
    if (!Bag)
      return E_OUTOFMEMORY;
    *Object = static_cast<IPropertyBag *>(Bag);
    return S_OK;
  }
  STDMETHODIMP Reduce(IBindCtx *, DWORD, IMoniker **, IMoniker **Reduced) override {
    if (!Reduced)
      return E_POINTER;
    // The caller receives a reference of its own, as for a newly made moniker. The result is a
    // success code telling it that nothing simpler exists.
    AddRef();
    *Reduced = this;
    return MK_S_REDUCED_TO_SELF;
  }
  STDMETHODIMP ComposeWith(IMoniker *, BOOL, IMoniker **) override { return E_NOTIMPL; }
  // A device moniker has no component parts: success with a null enumerator says so.
  STDMETHODIMP Enum(BOOL, IEnumMoniker **Enum) override {
    if (!Enum)
      return E_POINTER;
    *Enum = nullptr;
    return S_OK;
  }
  STDMETHODIMP IsEqual(IMoniker *Other) override { return Other == this ? S_OK : S_FALSE; }
  // Hashes the key path, so monikers made separately for one device get the same value.
  STDMETHODIMP Hash(DWORD *Hash) override {
    if (!Hash)
      return E_POINTER;
    *Hash = DWORD(std::hash<std::string>()(Key));
    return S_OK;
  }
  STDMETHODIMP IsRunning(IBindCtx *, IMoniker *, IMoniker *) override { return S_FALSE; }
  STDMETHODIMP GetTimeOfLastChange(IBindCtx *, IMoniker *, FILETIME *) override { return E_NOTIMPL; }
  STDMETHODIMP Inverse(IMoniker **) override { return E_NOTIMPL; }
  STDMETHODIMP CommonPrefixWith(IMoniker *, IMoniker **) override { return E_NOTIMPL; }
  STDMETHODIMP RelativePathTo(IMoniker *, IMoniker **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDisplayName(IBindCtx *, IMoniker *, LPOLESTR *Name) override {
    if (!Name)
      return E_POINTER;
    std::string Text = "@device:sw:" + Key;
    *Name = static_cast<LPOLESTR>(CoTaskMemAlloc(Text.size() + 1));
    if (!*Name)
      return E_OUTOFMEMORY;
    memcpy(*Name, Text.c_str(), Text.size() + 1);
    return S_OK;
  }
  STDMETHODIMP ParseDisplayName(IBindCtx *, IMoniker *, LPOLESTR, ULONG *, IMoniker **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP IsSystemMoniker(DWORD *Kind) override {
    if (!Kind)
      return E_POINTER;
    *Kind = MKSYS_NONE;
    return S_FALSE;
  }

private:
  std::string Key;
};

// The devices of one category as they were when the enumerator was made.
class DeviceEnum final : public Simple<IEnumMoniker> {
public:
  // Position is the index of the next key to hand out and never passes Keys.size(); Skip relies on
  // that for its subtraction.
  DeviceEnum(std::vector<std::string> Keys, size_t Position = 0) : Keys(std::move(Keys)), Position(Position) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    if (!Object)
      return E_POINTER;
    if (Iid == IID_IUnknown || Iid == IID_IEnumMoniker)
      return GetInterface(this, Object);
    *Object = nullptr;
    return E_NOINTERFACE;
  }
  // Gives up to Count monikers, each with a reference the caller must release. With three keys and
  // Position 1, Next(5) gives two and returns S_FALSE.
  STDMETHODIMP Next(ULONG Count, IMoniker **Items, ULONG *Fetched) override {
    if (!Items)
      return E_POINTER;
    // Without Fetched a caller could not tell how many of several items are valid; for one item
    // the result alone tells.
    if (Count > 1 && !Fetched)
      return E_INVALIDARG;
    ULONG Given = 0;
    while (Given < Count && Position < Keys.size()) {
      auto *Moniker = new (std::nothrow) DeviceMoniker(Keys[Position]);
      // Running out of memory ends the batch early: the items already made are still counted and
      // handed over.
      if (!Moniker)
        break;
      Items[Given++] = Moniker;
      ++Position;
    }
    if (Fetched)
      *Fetched = Given;
    return Given == Count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG Count) override {
    size_t Left = Keys.size() - Position;
    // Stops at the end instead of running past it. With three keys and Position 1, Skip(5) moves
    // to 3 and returns S_FALSE.
    Position += Count < Left ? Count : Left;
    return Count <= Left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    Position = 0;
    return S_OK;
  }
  // The copy has its own key list and starts at the current position, after which the two advance
  // independently.
  STDMETHODIMP Clone(IEnumMoniker **Enum) override {
    if (!Enum)
      return E_POINTER;
    *Enum = new (std::nothrow) DeviceEnum(Keys, Position);
    return *Enum ? S_OK : E_OUTOFMEMORY;
  }

private:
  std::vector<std::string> Keys;
  size_t Position;
};

class SystemDeviceEnum final : public CUnknown, public ICreateDevEnum {
public:
  explicit SystemDeviceEnum(LPUNKNOWN Outer) : CUnknown("System Device Enumerator", Outer) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_ICreateDevEnum)
      return GetInterface(static_cast<ICreateDevEnum *>(this), Object);
    return CUnknown::NonDelegatingQueryInterface(Iid, Object);
  }

  // A category with no key and one with no subkeys look the same to the caller: S_FALSE and a null
  // Enum, so testing with SUCCEEDED alone is not enough.
  STDMETHODIMP CreateClassEnumerator(REFCLSID Category, IEnumMoniker **Enum, DWORD) override {
    if (!Enum)
      return E_POINTER;
    *Enum = nullptr;
    std::string Base = instanceKeyOf(Category);
    std::vector<std::string> Keys;
    HKEY Instances = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, Base.c_str(), 0, KEY_READ, &Instances) == ERROR_SUCCESS) {
      for (DWORD Index = 0;; ++Index) {
        char Name[256];
        // Must be set again for each subkey, because the call replaces it with the length of the
        // name it found.
        DWORD Length = sizeof Name;
        // Any failure ends the list, not just reaching the last subkey.
        if (RegEnumKeyEx(Instances, Index, Name, &Length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
          break;
        Keys.push_back(Base + "\\" + Name);
      }
      RegCloseKey(Instances);
    }
    if (Keys.empty())
      return S_FALSE;
    *Enum = new (std::nothrow) DeviceEnum(std::move(Keys));
    return *Enum ? S_OK : E_OUTOFMEMORY;
  }
};

} // namespace

// A failed allocation shows as a null return; Result is left untouched.
CUnknown *createSystemDeviceEnum(LPUNKNOWN Outer, HRESULT *Result) {
  return new (std::nothrow) SystemDeviceEnum(Outer);
}

} // namespace tavisk::tvcard
