#include "vaultdb/catalogue/name_check.h"

#include "vaultdb/kavo_codes.h"

namespace vaultdb {

static DWORD tooLongCode(DWORD Kind) {
  switch (NameKind(Kind)) {
  case NameKind::Cabinet:
    return KAVO_E_TAPELIB_NAME_LONG;
  case NameKind::FolderLabel:
    return KAVO_E_FOLDER_LABEL_LONG;
  case NameKind::FolderName:
    return KAVO_E_FOLDER_NAME_LONG;
  case NameKind::Password:
    return KAVO_E_PASSWORD_LONG;
  case NameKind::DriveName:
    return KAVO_E_DRIVE_NAME_LONG;
  }
  return KAVO_E_NAME_TOO_LONG;
}

static bool isAsciiSpace(unsigned char C) { return C == ' ' || (C >= '\t' && C <= '\r'); }

// The full-width blank in UTF-8.
static constexpr std::string_view WideBlank = "\xE3\x80\x80";

DWORD checkName(std::string_view Name, size_t MaxBytes, bool EmptyAllowed, DWORD Kind) {
  if (Name.empty())
    return EmptyAllowed ? KAVO_OK : KAVO_E_NAME_EMPTY;
  if (Name.size() > MaxBytes)
    return tooLongCode(Kind);
  // Names travel on the network's line protocol and into text tables, where
  // a CR, LF, TAB or other control character would split or shift a line.
  bool OnlyBlanks = true;
  for (size_t I = 0; I < Name.size();) {
    unsigned char C = static_cast<unsigned char>(Name[I]);
    if (C < 0x20 || C == 0x7F)
      return KAVO_E_NAME_BLANK;
    if (isAsciiSpace(C)) {
      ++I;
    } else if (Name.substr(I, WideBlank.size()) == WideBlank) {
      I += WideBlank.size();
    } else {
      OnlyBlanks = false;
      ++I;
    }
  }
  return OnlyBlanks ? KAVO_E_NAME_BLANK : KAVO_OK;
}

} // namespace vaultdb
