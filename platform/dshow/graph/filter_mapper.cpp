// The filter mapper: writes and removes filter registrations and categories.
#include "platform/dshow/graph/graph_classes.h"

#include <cstring>
#include <new>

namespace tavisk::dshow {

namespace {

// Turns registration calls into registry entries, which the graph later reads back when it looks
// for filters. A new category is written straight to the registry as an instance key with its
// values, while a filter is packed into a RegisteredFilter and handed to a shared helper that
// writes it. A null category means the legacy filter category both on registering and on removing,
// so the two stay in step. The object keeps no state of its own; its calls share nothing but the
// registry.
class FilterMapper final : public CUnknown, public IFilterMapper2 {
public:
  FilterMapper(LPUNKNOWN Outer, HRESULT *Result) : CUnknown("Filter mapper", Outer, Result) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IFilterMapper2)
      return GetInterface(static_cast<IFilterMapper2 *>(this), Object);
    return CUnknown::NonDelegatingQueryInterface(Iid, Object);
  }

  STDMETHODIMP CreateCategory(REFCLSID Category, DWORD Merit, LPCOLESTR Description) override {
    // A GUID in braces takes 38 characters plus the terminator, 39 in all, so 40 is enough.
    char Text[40];
    StringFromGUID2(Category, Text, sizeof Text);
    std::string Key = std::string("CLSID\\{DA4E3DA0-D07D-11D0-BD50-00A0C911CE86}\\Instance\\") + Text;
    HKEY Handle = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Handle, nullptr) !=
        ERROR_SUCCESS)
      return REGDB_E_WRITEREGDB;
    std::string Name = Description ? Description : "";
    // The stored size must include the terminator: "Audio" is written as 6 bytes. A null
    // Description is stored as an empty name.
    LONG Error = RegSetValueEx(Handle, "FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE *>(Name.c_str()),
                               DWORD(Name.size() + 1));
    if (Error == ERROR_SUCCESS)
      Error = RegSetValueEx(Handle, "CLSID", 0, REG_SZ, reinterpret_cast<const BYTE *>(Text), DWORD(std::strlen(Text) + 1));
    if (Error == ERROR_SUCCESS)
      Error = RegSetValueEx(Handle, "Merit", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Merit), sizeof Merit);
    RegCloseKey(Handle);
    return Error == ERROR_SUCCESS ? S_OK : REGDB_E_WRITEREGDB;
  }

  // The instance name is not used; category and filter CLSID identify the entry.
  STDMETHODIMP UnregisterFilter(const CLSID *Category, LPCOLESTR, REFCLSID Filter) override {
    return removeFilterRegistration(Category ? *Category : CLSID_LegacyAmFilterCategory, Filter);
  }

  STDMETHODIMP RegisterFilter(REFCLSID Filter, LPCOLESTR Name, IMoniker **Moniker, const CLSID *Category,
                              LPCOLESTR, const REGFILTER2 *Registration) override {
    if (!Registration)
      return E_POINTER;
    // The version tells which pin array of the REGFILTER2 union is filled, so an unknown one is
    // refused before pinsOf reads it.
    if (Registration->dwVersion != 1 && Registration->dwVersion != 2)
      return E_INVALIDARG;
    if (Moniker)
      *Moniker = nullptr;
    RegisteredFilter Entry;
    Entry.Clsid = Filter;
    Entry.Name = Name ? Name : "";
    Entry.Merit = Registration->dwMerit;
    Entry.Pins = pinsOf(*Registration);
    return writeFilterRegistration(Category ? *Category : CLSID_LegacyAmFilterCategory, Entry);
  }

  // Matching is done by the graph from the stored registrations; monikers
  // over them are not provided.
  STDMETHODIMP EnumMatchingFilters(IEnumMoniker **Enum, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID *,
                                   const REGPINMEDIUM *, const CLSID *, BOOL, BOOL, DWORD, const GUID *,
                                   const REGPINMEDIUM *, const CLSID *) override {
    if (Enum)
      *Enum = nullptr;
    return E_NOTIMPL;
  }
};

} // namespace

CUnknown *createFilterMapper(LPUNKNOWN Outer, HRESULT *Result) {
  return new (std::nothrow) FilterMapper(Outer, Result);
}

} // namespace tavisk::dshow
