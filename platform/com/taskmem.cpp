// Task memory and the class identifiers' text forms and ProgIDs.
#include "platform/com/objbase.h"

#include "platform/com/internal/class_keys.h"

#include <cstdlib>

using namespace tavisk::com;

extern "C" {

// malloc may answer null for zero bytes, so a zero size asks for one byte and null can only mean
// failure.
LPVOID CoTaskMemAlloc(SIZE_T Size) { return std::malloc(Size ? Size : 1); }
// realloc with size zero may free the block, so zero becomes one here too. On failure the result
// is null and the old block still belongs to the caller.
LPVOID CoTaskMemRealloc(LPVOID Block, SIZE_T Size) { return std::realloc(Block, Size ? Size : 1); }
void CoTaskMemFree(LPVOID Block) { std::free(Block); }

HRESULT StringFromCLSID(REFCLSID Clsid, LPOLESTR *Text) {
  if (!Text)
    return E_INVALIDARG;
  *Text = taskMemString(guidText(Clsid));
  return *Text ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromIID(REFIID Iid, LPOLESTR *Text) { return StringFromCLSID(Iid, Text); }

HRESULT CLSIDFromProgID(LPCOLESTR ProgId, LPCLSID Clsid) {
  if (!ProgId || !Clsid)
    return E_INVALIDARG;
  std::string Name = ProgId;
  // A version-independent ProgID may name its current version instead of
  // carrying its own CLSID key; follow that once.
  for (int Hop = 0; Hop < 2; ++Hop) {
    // The first CLSID value found decides: malformed text ends the search without trying CurVer.
    if (std::optional<std::string> Text = readClassesRootString((Name + "\\CLSID").c_str(), nullptr))
      return SUCCEEDED(CLSIDFromString(Text->c_str(), Clsid)) ? S_OK : CO_E_CLASSSTRING;
    std::optional<std::string> Current = readClassesRootString((Name + "\\CurVer").c_str(), nullptr);
    if (!Current || Current->empty())
      break;
    // Pass one can move from the given name to its CurVer and pass two looks that name up. A
    // CurVer read on the second pass is not followed, so a cycle ends.
    Name = *Current;
  }
  return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID Clsid, LPOLESTR *ProgId) {
  if (!ProgId)
    return E_INVALIDARG;
  *ProgId = nullptr;
  std::optional<std::string> Name = readClassesRootString(("CLSID\\" + guidText(Clsid) + "\\ProgID").c_str(), nullptr);
  if (!Name || Name->empty())
    return REGDB_E_CLASSNOTREG;
  *ProgId = taskMemString(*Name);
  return *ProgId ? S_OK : E_OUTOFMEMORY;
}
}
