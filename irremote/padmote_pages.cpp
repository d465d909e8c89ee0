/*
 * Holds the rules of the video settings pages apart from any window: a table linking list index,
 * category and notice, and the reading and writing of a page's three registry values.
 * readPadmotePage starts from defaults and replaces what it can read, while applyPadmotePage makes
 * its checks before it opens the key. The values live under the same key that readPadmoteSettings
 * reads when a remote key arrives.
 */
#include "irremote/padmote_pages.h"

#include "platform/kernel/kernel.h"

#include <cstring>

namespace irremote {
namespace {

constexpr const char *MachineKey = "software\\Corvane Corporation\\Tavisk\\irremote";

struct CategoryEntry {
  int Category;
  unsigned Notice;
};
// The position is the list index, so the order must match CategoryNames in the sheet's code. Entry
// 1, category 7, is also the fallback in both directions.
constexpr CategoryEntry Categories[] = {{2, 8022}, {7, 8023}, {11, 8024}, {1209, 8025}, {3257, 8026}, {5305, 8027}};
constexpr int CategoryCount = sizeof Categories / sizeof Categories[0];

struct PageNames {
  const char *Enable, *Category, *Caption;
};
constexpr PageNames Names[2] = {
    {"PadmoteVideo1Enable", "PadmoteVideo1RivacCategory", "PadmoteVideo1ServiceCaption"},
    {"PadmoteVideo2Enable", "PadmoteVideo2RivacCategory", "PadmoteVideo2ServiceCaption"},
};

bool readDword(HKEY Key, const char *Name, int &Out) {
  DWORD Value = 0, Type = 0, Size = sizeof Value;
  // Out is written only for a DWORD value, so the caller's default survives a missing value or one
  // of another type.
  if (RegQueryValueExA(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(&Value), &Size) != ERROR_SUCCESS ||
      Type != REG_DWORD)
    return false;
  Out = static_cast<int>(Value);
  return true;
}

void writeDword(HKEY Key, const char *Name, int Value) {
  const DWORD Stored = static_cast<DWORD>(Value);
  RegSetValueExA(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&Stored), sizeof Stored);
}

} // namespace

// A combo box without a selection reports -1, which becomes category 7 here.
int padmoteCategoryOfIndex(int Index) {
  return Index >= 0 && Index < CategoryCount ? Categories[Index].Category : 7;
}

int padmoteIndexOfCategory(int Category) {
  for (int I = 0; I < CategoryCount; ++I)
    if (Categories[I].Category == Category)
      return I;
  return 1;
}

unsigned padmoteCategoryNotice(int Category) {
  for (const CategoryEntry &E : Categories)
    if (E.Category == Category)
      return E.Notice;
  return 0;
}

PadmotePageValues readPadmotePage(int Page, const std::string &DefaultCaption) {
  PadmotePageValues V;
  V.Caption = DefaultCaption;
  HKEY Key = nullptr;
  if (Page < 0 || Page > 1 || RegOpenKeyExA(HKEY_LOCAL_MACHINE, MachineKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return V;
  const PageNames &N = Names[Page];
  int Enabled = 0;
  if (readDword(Key, N.Enable, Enabled))
    V.Enabled = Enabled != 0;
  readDword(Key, N.Category, V.Category);
  // At most 256 bytes; a value that does not end in its zero is cut there.
  char Caption[257] = {};
  DWORD Type = 0, Size = 256;
  // A value longer than 256 bytes fails with ERROR_MORE_DATA, and DefaultCaption stays.
  if (RegQueryValueExA(Key, N.Caption, nullptr, &Type, reinterpret_cast<BYTE *>(Caption), &Size) == ERROR_SUCCESS &&
      Type == REG_SZ)
    V.Caption.assign(Caption, strnlen(Caption, Size));
  RegCloseKey(Key);
  return V;
}

unsigned applyPadmotePage(int Page, const PadmotePageValues &Values, const int (&CurrentCategories)[2]) {
  if (Values.Caption.empty())
    return PadmoteEmptyCaptionWarning;
  // Category 0 marks a disabled input, so {0, 0} passes while {11, 11} gives 8035.
  if (Page == 1 && CurrentCategories[0] == CurrentCategories[1] && CurrentCategories[0] != 0)
    return PadmoteSameCategoryWarning;
  HKEY Key = nullptr;
  if (Page < 0 || Page > 1 || RegOpenKeyExA(HKEY_LOCAL_MACHINE, MachineKey, 0, KEY_WRITE, &Key) != ERROR_SUCCESS)
    return 0;
  const PageNames &N = Names[Page];
  writeDword(Key, N.Enable, Values.Enabled ? 1 : 0);
  writeDword(Key, N.Category, Values.Category);
  // The extra byte stores the terminating zero that belongs to REG_SZ data.
  RegSetValueExA(Key, N.Caption, 0, REG_SZ, reinterpret_cast<const BYTE *>(Values.Caption.c_str()),
                 static_cast<DWORD>(Values.Caption.size() + 1));
  RegCloseKey(Key);
  return 0;
}

// On a page set to 11, key 21 of category 7 gives 8023 and key 21 of category 11 gives 8028.
unsigned padmotePowerKeyNotice(int Key, int KeyCategory, int PageCategory) {
  if (Key != 21 && Key != 46 && Key != 47)
    return 0;
  if (KeyCategory == PageCategory)
    return 8028;
  return padmoteCategoryNotice(KeyCategory);
}

} // namespace irremote
