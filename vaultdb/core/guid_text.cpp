/*
 * Turns a system-made GUID into text; Text stays untouched when none can be made.
 */
#include "vaultdb/core/guid_text.h"

#include "vaultdb/core/platform.h"
#include "vaultdb/kavo_codes.h"

#include <cstdio>

void _KavoGuidText(const GUID &Guid, char *Text) {
  // The size 37 covers 32 hex digits, four hyphens and the terminator; Data4 goes byte by byte,
  // split two and six.
  std::snprintf(Text, 37, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(Guid.Data1),
                unsigned(Guid.Data2), unsigned(Guid.Data3), Guid.Data4[0], Guid.Data4[1], Guid.Data4[2],
                Guid.Data4[3], Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
}

DWORD _KavoNewGuidText(HWND, char *Text) {
  if (!Text)
    return KAVO_E_MISSING;
  GUID Guid;
  if (UuidCreate(&Guid) != RPC_S_OK)
    return KAVO_E_NO_GUID;
  _KavoGuidText(Guid, Text);
  return KAVO_OK;
}
