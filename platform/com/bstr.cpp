// BSTRs: a 32-bit byte count, the text, a NUL. The count sits just before the
// pointer handed out, so the text can be passed wherever a C string goes.
#include "platform/com/oleauto.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t Prefix = sizeof(uint32_t);

uint32_t *blockOf(BSTR String) { return reinterpret_cast<uint32_t *>(String) - 1; }

BSTR allocate(const char *Text, UINT Length) {
  // The count is 32 bits; a length that would not fit with its prefix and
  // NUL is refused rather than wrapped.
  if (Length > 0xFFFFFFFFu - Prefix - 1)
    return nullptr;
  auto *Block = static_cast<uint32_t *>(std::malloc(Prefix + Length + 1));
  if (!Block)
    return nullptr;
  *Block = Length;
  char *Chars = reinterpret_cast<char *>(Block + 1);
  if (Text)
    std::memcpy(Chars, Text, Length);
  else
    std::memset(Chars, 0, Length);
  Chars[Length] = 0;
  return Chars;
}

} // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR *Text) { return allocate(Text ? Text : "", Text ? UINT(std::strlen(Text)) : 0); }
BSTR SysAllocStringLen(const OLECHAR *Text, UINT Length) { return allocate(Text, Length); }
BSTR SysAllocStringByteLen(LPCSTR Text, UINT Length) { return allocate(Text, Length); }

INT SysReAllocStringLen(BSTR *String, const OLECHAR *Text, UINT Length) {
  if (!String)
    return FALSE;
  // Text may point into the old string: copy before freeing.
  BSTR Fresh = allocate(Text, Length);
  if (!Fresh)
    return FALSE;
  SysFreeString(*String);
  *String = Fresh;
  return TRUE;
}

INT SysReAllocString(BSTR *String, const OLECHAR *Text) {
  return SysReAllocStringLen(String, Text ? Text : "", Text ? UINT(std::strlen(Text)) : 0);
}

void SysFreeString(BSTR String) {
  if (String)
    std::free(blockOf(String));
}

UINT SysStringLen(BSTR String) { return String ? *blockOf(String) : 0; }
UINT SysStringByteLen(BSTR String) { return SysStringLen(String); }
}
