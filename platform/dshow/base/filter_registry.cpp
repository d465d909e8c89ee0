/*
 * Stores filter registrations in the registry and reads them back. pinsOf turns either layout of
 * REGFILTER2 into plain RegisteredPin values, which writeFilterRegistration lays out as nested
 * keys below the category's Instance key. readFilterRegistrations walks the same tree in reverse,
 * so key and value names must agree between the two functions. Writing stops at the first error,
 * while reading skips an entry it cannot use and goes on.
 */
#include "platform/dshow/base/filter_registry.h"

#include <cstring>

namespace tavisk::dshow {
namespace {

using tavisk::com::guidText;

std::string instanceKey(REFCLSID Category) { return "CLSID\\" + guidText(Category) + "\\Instance"; }

// A key handle that closes itself.
class Key {
public:
  Key() = default;
  ~Key() {
    if (Handle)
      RegCloseKey(Handle);
  }
  // Copying is disabled because two objects holding one handle would both close it.
  Key(const Key &) = delete;
  Key &operator=(const Key &) = delete;
  // Creates missing parent keys along the path and opens the key if it already exists. Use one
  // create or open per object, since the handle is overwritten without closing an earlier one.
  LONG create(HKEY Parent, const std::string &Name) {
    return RegCreateKeyEx(Parent, Name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Handle, nullptr);
  }
  LONG open(HKEY Parent, const std::string &Name) { return RegOpenKeyEx(Parent, Name.c_str(), 0, KEY_READ, &Handle); }
  HKEY get() const { return Handle; }
  LONG setString(const char *Name, const std::string &Value) {
    // The stored size includes the terminating null, as REG_SZ data should. The result is 0 on
    // success, which lets callers chain these setters with || and treat any nonzero value as
    // failure.
    return RegSetValueEx(Handle, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Value.c_str()), DWORD(Value.size() + 1));
  }
  LONG setDword(const char *Name, DWORD Value) {
    return RegSetValueEx(Handle, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Value), sizeof Value);
  }
  std::string getString(const char *Name) const {
    char Buffer[512];
    DWORD Size = sizeof Buffer, Type = 0;
    // A missing value, another type, or data larger than the buffer all come back as an empty
    // string.
    if (RegQueryValueEx(Handle, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Buffer), &Size) != ERROR_SUCCESS ||
        Type != REG_SZ)
      return {};
    // Registry strings need not be stored with a terminator, so the scan is bounded by the size
    // that was read.
    return std::string(Buffer, strnlen(Buffer, Size));
  }
  DWORD getDword(const char *Name, DWORD Default = 0) const {
    DWORD Value = 0, Size = sizeof Value, Type = 0;
    // Falls back to Default when the value is missing, has another type, or does not fit in four
    // bytes.
    if (RegQueryValueEx(Handle, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) != ERROR_SUCCESS ||
        Type != REG_DWORD)
      return Default;
    return Value;
  }
  std::vector<std::string> children() const {
    std::vector<std::string> Names;
    for (DWORD I = 0;; ++I) {
      char Name[256];
      DWORD Length = sizeof Name;
      // The index rises until the call fails, normally because no subkeys are left. Length goes in
      // as the buffer size and comes out as the name's length without the null, so it must be
      // reset on each pass.
      if (RegEnumKeyEx(Handle, I, Name, &Length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      Names.emplace_back(Name, Length);
    }
    return Names;
  }

private:
  HKEY Handle = nullptr;
};

} // namespace

// dwVersion decides which member of the structure's union is valid, so the other one must not be
// read. A version other than 1 or 2 yields no pins.
std::vector<RegisteredPin> pinsOf(const REGFILTER2 &Registration) {
  std::vector<RegisteredPin> Pins;
  if (Registration.dwVersion == 1) {
    // Testing the array pointer in the condition makes a null array count as no pins, whatever
    // cPins says.
    for (ULONG I = 0; I < Registration.cPins && Registration.rgPins; ++I) {
      const REGFILTERPINS &P = Registration.rgPins[I];
      RegisteredPin Pin;
      // An unnamed pin is named by its index, so the first becomes "Pin 0". The name later serves
      // as a registry key name.
      Pin.Name = P.strName ? P.strName : "Pin " + std::to_string(I);
      Pin.Output = P.bOutput;
      Pin.Rendered = P.bRendered;
      Pin.Many = P.bMany;
      Pin.Zero = P.bZero;
      // A null major or minor type pointer is stored as GUID_NULL, which the registration format
      // reads as matching any type.
      for (UINT T = 0; T < P.nMediaTypes && P.lpMediaType; ++T)
        Pin.Types.push_back({P.lpMediaType[T].clsMajorType ? *P.lpMediaType[T].clsMajorType : GUID_NULL,
                             P.lpMediaType[T].clsMinorType ? *P.lpMediaType[T].clsMinorType : GUID_NULL});
      Pins.push_back(std::move(Pin));
    }
  } else if (Registration.dwVersion == 2) {
    for (ULONG I = 0; I < Registration.cPins2 && Registration.rgPins2; ++I) {
      const REGFILTERPINS2 &P = Registration.rgPins2[I];
      RegisteredPin Pin;
      // This layout carries no pin name, so the index supplies one. The four booleans of version 1
      // are packed into dwFlags here.
      Pin.Name = "Pin " + std::to_string(I);
      Pin.Output = (P.dwFlags & REG_PINFLAG_B_OUTPUT) != 0;
      Pin.Rendered = (P.dwFlags & REG_PINFLAG_B_RENDERER) != 0;
      Pin.Many = (P.dwFlags & REG_PINFLAG_B_MANY) != 0;
      Pin.Zero = (P.dwFlags & REG_PINFLAG_B_ZERO) != 0;
      for (UINT T = 0; T < P.nMediaTypes && P.lpMediaType; ++T)
        Pin.Types.push_back({P.lpMediaType[T].clsMajorType ? *P.lpMediaType[T].clsMajorType : GUID_NULL,
                             P.lpMediaType[T].clsMinorType ? *P.lpMediaType[T].clsMinorType : GUID_NULL});
      Pins.push_back(std::move(Pin));
    }
  }
  return Pins;
}

HRESULT writeFilterRegistration(REFCLSID Category, const RegisteredFilter &Filter) {
  const std::string Base = instanceKey(Category) + "\\" + guidText(Filter.Clsid);
  // A new registration replaces the old one whole: no stale pins remain.
  tavisk::com::deleteClassesRootTree(Base);
  Key F;
  // The order matters: || stops at the first failure, so no value is set unless the key was
  // created.
  if (F.create(HKEY_CLASSES_ROOT, Base) != ERROR_SUCCESS || F.setString("FriendlyName", Filter.Name) ||
      F.setString("CLSID", guidText(Filter.Clsid)) || F.setDword("Merit", Filter.Merit))
    return REGDB_E_WRITEREGDB;
  for (const RegisteredPin &Pin : Filter.Pins) {
    Key P;
    // The relative path creates the "Pins" key along with the pin's own key. The bool members are
    // written as DWORD 0 or 1.
    if (P.create(F.get(), "Pins\\" + Pin.Name) != ERROR_SUCCESS || P.setDword("Direction", Pin.Output ? 1 : 0) ||
        P.setDword("Rendered", Pin.Rendered) || P.setDword("Many", Pin.Many) || P.setDword("Zero", Pin.Zero))
      return REGDB_E_WRITEREGDB;
    for (size_t T = 0; T < Pin.Types.size(); ++T) {
      Key Type;
      // Types are numbered from 0, so a pin's first type lands in "Types\0". The reader lists
      // these keys without interpreting the number.
      if (Type.create(P.get(), "Types\\" + std::to_string(T)) != ERROR_SUCCESS ||
          Type.setString("MajorType", guidText(Pin.Types[T].Major)) ||
          Type.setString("SubType", guidText(Pin.Types[T].Sub)))
        return REGDB_E_WRITEREGDB;
    }
  }
  return S_OK;
}

HRESULT removeFilterRegistration(REFCLSID Category, REFCLSID Filter) {
  return tavisk::com::deleteClassesRootTree(instanceKey(Category) + "\\" + guidText(Filter)) == ERROR_SUCCESS
             ? S_OK
             : REGDB_E_WRITEREGDB;
}

std::vector<RegisteredFilter> readFilterRegistrations(REFCLSID Category) {
  std::vector<RegisteredFilter> Filters;
  Key Instances;
  // A category without an Instance key gives an empty list, not an error.
  if (Instances.open(HKEY_CLASSES_ROOT, instanceKey(Category)) != ERROR_SUCCESS)
    return Filters;
  for (const std::string &Name : Instances.children()) {
    Key F;
    if (F.open(Instances.get(), Name) != ERROR_SUCCESS)
      continue;
    RegisteredFilter Filter;
    // The identity comes from the "CLSID" value, not from the key's name. An entry whose value
    // does not parse is skipped whole.
    if (FAILED(CLSIDFromString(F.getString("CLSID").c_str(), &Filter.Clsid)))
      continue;
    Filter.Name = F.getString("FriendlyName");
    // An entry without a merit gets the value that keeps it out of automatic graph building.
    Filter.Merit = F.getDword("Merit", MERIT_DO_NOT_USE);
    Key Pins;
    // A filter without a "Pins" key is still returned, with an empty pin list.
    if (Pins.open(F.get(), "Pins") == ERROR_SUCCESS) {
      for (const std::string &PinName : Pins.children()) {
        Key P;
        if (P.open(Pins.get(), PinName) != ERROR_SUCCESS)
          continue;
        RegisteredPin Pin;
        Pin.Name = PinName;
        Pin.Output = P.getDword("Direction") == 1;
        Pin.Rendered = P.getDword("Rendered") != 0;
        Pin.Many = P.getDword("Many") != 0;
        Pin.Zero = P.getDword("Zero") != 0;
        Key Types;
        if (Types.open(P.get(), "Types") == ERROR_SUCCESS) {
          for (const std::string &TypeName : Types.children()) {
            Key T;
            if (T.open(Types.get(), TypeName) != ERROR_SUCCESS)
              continue;
            RegisteredPinType Type;
            // Both GUIDs must parse. Otherwise only this type is dropped, and the pin keeps its
            // others.
            if (FAILED(CLSIDFromString(T.getString("MajorType").c_str(), &Type.Major)) ||
                FAILED(CLSIDFromString(T.getString("SubType").c_str(), &Type.Sub)))
              continue;
            Pin.Types.push_back(Type);
          }
        }
        Filter.Pins.push_back(std::move(Pin));
      }
    }
    Filters.push_back(std::move(Filter));
  }
  return Filters;
}

} // namespace tavisk::dshow
