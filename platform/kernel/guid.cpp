/*
 * Makes random GUIDs and converts them to and from text, sharing one parser and one formatter for
 * the 36-character core. The braced functions handle the braces themselves and pass on only what
 * lies between them. Callers of the parser check the exact length first, because it never looks
 * past the 36th character. Parsed values go through a local GUID, so malformed text leaves the
 * caller's output untouched. Strings from UuidToString are allocated with malloc and must go back
 * through RpcStringFree.
 */
#include "platform/kernel/guid.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

// Parses the 36 characters of the unbraced form; false on anything else.
static bool parseGuid(const char *Text, GUID &Guid) {
  // Byte order of the text: Data1 (4 bytes), Data2 (2), Data3 (2), Data4 (8).
  static const int Dashes[] = {8, 13, 18, 23};
  // The whole shape is checked before any field is written, which lets hex below skip its own
  // checks. A NUL is not a hex digit, so short text ends the loop at its terminator.
  for (int I = 0; I < 36; ++I) {
    char C = Text[I];
    bool DashHere = I == Dashes[0] || I == Dashes[1] || I == Dashes[2] || I == Dashes[3];
    if (DashHere ? C != '-' : !std::isxdigit(static_cast<unsigned char>(C)))
      return false;
  }
  auto hex = [Text](int At, int Digits) {
    uint32_t Value = 0;
    for (int I = 0; I < Digits; ++I) {
      char C = Text[At + I];
      // Setting bit 0x20 folds letters to lower case: 'F' (0x46) becomes 'f' (0x66), and 'f' - 'a'
      // + 10 is 15.
      Value = Value * 16 + static_cast<uint32_t>(C <= '9' ? C - '0' : (C | 0x20) - 'a' + 10);
    }
    return Value;
  };
  Guid.Data1 = hex(0, 8);
  Guid.Data2 = static_cast<uint16_t>(hex(9, 4));
  Guid.Data3 = static_cast<uint16_t>(hex(14, 4));
  Guid.Data4[0] = static_cast<uint8_t>(hex(19, 2));
  Guid.Data4[1] = static_cast<uint8_t>(hex(21, 2));
  // The last twelve digits fill Data4[2] to Data4[7], read in pairs from offsets 24 to 34.
  for (int I = 0; I < 6; ++I)
    Guid.Data4[2 + I] = static_cast<uint8_t>(hex(24 + 2 * I, 2));
  return true;
}

// The 36 characters of the unbraced form and a NUL.
static void formatGuid(const GUID &G, char *Out, bool Upper) {
  std::snprintf(Out, 37,
                Upper ? "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                      : "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                G.Data1, G.Data2, G.Data3, G.Data4[0], G.Data4[1], G.Data4[2], G.Data4[3],
                G.Data4[4], G.Data4[5], G.Data4[6], G.Data4[7]);
}

extern "C" {

HRESULT CoCreateGuid(GUID *Guid) {
  if (!Guid)
    return E_INVALIDARG;
  uint8_t Bytes[16];
  size_t Got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop requests the remainder until all
  // 16 are filled.
  while (Got < sizeof Bytes) {
    ssize_t N = ::getrandom(Bytes + Got, sizeof Bytes - Got, 0);
    if (N > 0)
      Got += static_cast<size_t>(N);
  }
  std::memcpy(Guid, Bytes, sizeof Bytes);
  // Version 4 (random) in the top bits of Data3; the variant 10xx in Data4[0].
  Guid->Data3 = static_cast<uint16_t>((Guid->Data3 & 0x0FFF) | 0x4000);
  // For example, Data3 0xABCD becomes 0x4BCD and Data4[0] 0xFF becomes 0xBF; the other 122 bits
  // stay random.
  Guid->Data4[0] = static_cast<uint8_t>((Guid->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}

RPC_STATUS UuidCreate(UUID *Uuid) { return CoCreateGuid(Uuid) == S_OK ? RPC_S_OK : RPC_S_OUT_OF_MEMORY; }

int StringFromGUID2(REFGUID Guid, LPOLESTR Text, int Max) {
  if (!Text || Max < 39)
    return 0;
  Text[0] = '{';
  formatGuid(Guid, Text + 1, true);
  // Overwrites the NUL that formatGuid put after its 36 characters, hence the new one behind it.
  Text[37] = '}';
  Text[38] = 0;
  return 39;
}

HRESULT CLSIDFromString(LPCOLESTR Text, LPCLSID Clsid) {
  if (!Clsid)
    return E_INVALIDARG;
  GUID Parsed;
  if (!Text || std::strlen(Text) != 38 || Text[0] != '{' || Text[37] != '}' ||
      !parseGuid(Text + 1, Parsed))
    return CO_E_CLASSSTRING;
  *Clsid = Parsed;
  return NOERROR;
}

HRESULT IIDFromString(LPCOLESTR Text, IID *Iid) {
  HRESULT Result = CLSIDFromString(Text, Iid);
  // Malformed text becomes E_INVALIDARG here, the same result as a null Iid.
  return Result == CO_E_CLASSSTRING ? E_INVALIDARG : Result;
}

RPC_STATUS UuidToString(const UUID *Uuid, RPC_CSTR *Text) {
  if (!Uuid || !Text)
    return RPC_S_INVALID_STRING_UUID;
  auto *Out = static_cast<char *>(std::malloc(37));
  if (!Out)
    return RPC_S_OUT_OF_MEMORY;
  formatGuid(*Uuid, Out, false);
  *Text = reinterpret_cast<RPC_CSTR>(Out);
  return RPC_S_OK;
}

RPC_STATUS UuidFromString(RPC_CSTR Text, UUID *Uuid) {
  if (!Uuid)
    return RPC_S_INVALID_STRING_UUID;
  if (!Text) {
    std::memset(Uuid, 0, sizeof *Uuid);
    return RPC_S_OK;
  }
  const char *Chars = reinterpret_cast<const char *>(Text);
  GUID Parsed;
  // The exact length rejects trailing characters, and with them the 38-character braced form.
  if (std::strlen(Chars) != 36 || !parseGuid(Chars, Parsed))
    return RPC_S_INVALID_STRING_UUID;
  *Uuid = Parsed;
  return RPC_S_OK;
}

RPC_STATUS RpcStringFree(RPC_CSTR *Text) {
  if (Text) {
    // free accepts null, and clearing the caller's pointer makes a second call harmless.
    std::free(*Text);
    *Text = nullptr;
  }
  return RPC_S_OK;
}
}
