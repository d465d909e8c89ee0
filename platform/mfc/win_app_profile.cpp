// CWinApp's profile values: in the registry under the maker's key once
// SetRegistryKey named it, else in the program's profile file.
#include "platform/mfc/win_app.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The old text is freed before the new one is copied, so Value must not point into Member. A null
// Value leaves the member null, and a null m_pszRegistryKey is what selects the profile file.
void replaceText(LPCSTR &Member, LPCSTR Value) {
  std::free(const_cast<char *>(Member));
  Member = Value ? ::strdup(Value) : nullptr;
}

// Closes a key on every path out.
struct KeyHolder {
  HKEY Key = nullptr;
  explicit KeyHolder(HKEY K) : Key(K) {}
  ~KeyHolder() {
    if (Key)
      RegCloseKey(Key);
  }
  // A copied holder would close the same key twice.
  KeyHolder(const KeyHolder &) = delete;
  KeyHolder &operator=(const KeyHolder &) = delete;
};

} // namespace

// Call it once m_pszAppName is set; AfxWinMain sees to that before InitInstance. With no
// application name the profile name becomes null and GetAppRegistryKey then returns null.
void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) {
  replaceText(m_pszRegistryKey, lpszRegistryKey);
  // The profile is now the application's key, named as the application.
  replaceText(m_pszProfileName, m_pszAppName);
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
  CString Key;
  Key.LoadString(nIDRegistryKey);
  SetRegistryKey(Key);
}

HKEY CWinApp::GetAppRegistryKey() {
  if (!m_pszRegistryKey || !m_pszProfileName)
    return nullptr;
  const std::string Path =
      std::string("Software\\") + m_pszRegistryKey + "\\" + m_pszProfileName;
  HKEY Key = nullptr;
  DWORD Disposition = 0;
  // Opens the key if it exists and otherwise creates it with any missing levels above it, so even
  // a first read leaves the key behind.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, Path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_READ | KEY_WRITE, nullptr, &Key, &Disposition) != ERROR_SUCCESS)
    return nullptr;
  return Key;
}

HKEY CWinApp::GetSectionKey(LPCSTR lpszSection) {
  // Closes the application's key on return. The section's key is a handle of its own and stays
  // open, so the caller must close it.
  KeyHolder App(GetAppRegistryKey());
  if (!App.Key || !lpszSection)
    return nullptr;
  HKEY Key = nullptr;
  DWORD Disposition = 0;
  if (RegCreateKeyEx(App.Key, lpszSection, 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_READ | KEY_WRITE, nullptr, &Key, &Disposition) != ERROR_SUCCESS)
    return nullptr;
  return Key;
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) {
  if (!m_pszRegistryKey)
    return GetPrivateProfileInt(lpszSection, lpszEntry, nDefault, m_pszProfileName);
  KeyHolder Section(GetSectionKey(lpszSection));
  if (!Section.Key)
    return static_cast<UINT>(nDefault);
  DWORD Type = 0, Value = 0, Size = sizeof(Value);
  // Size goes in as the room available and comes back as the bytes stored. The text "12" takes 3
  // bytes and would fit in Value, so the type has to be checked as well; a value longer than 4
  // bytes makes the call fail.
  if (RegQueryValueEx(Section.Key, lpszEntry, nullptr, &Type, reinterpret_cast<LPBYTE>(&Value),
                      &Size) != ERROR_SUCCESS ||
      Type != REG_DWORD || Size != sizeof(Value))
    return static_cast<UINT>(nDefault);
  return Value;
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
  if (!m_pszRegistryKey) {
    // The longest text, -2147483648, needs 12 bytes with its terminator.
    char Text[16];
    std::snprintf(Text, sizeof(Text), "%d", nValue);
    return WritePrivateProfileString(lpszSection, lpszEntry, Text, m_pszProfileName);
  }
  KeyHolder Section(GetSectionKey(lpszSection));
  if (!Section.Key)
    return FALSE;
  // Keeps the bits: -1 is stored as 0xFFFFFFFF, and GetProfileInt returns that same pattern as a
  // UINT.
  const DWORD Value = static_cast<DWORD>(nValue);
  return RegSetValueEx(Section.Key, lpszEntry, 0, REG_DWORD,
                       reinterpret_cast<const BYTE *>(&Value), sizeof(Value)) == ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) {
  const CString Default(lpszDefault);
  if (!m_pszRegistryKey) {
    std::vector<char> Buffer(4096);
    for (;;) {
      const DWORD Got = GetPrivateProfileString(lpszSection, lpszEntry, Default, Buffer.data(),
                                                static_cast<DWORD>(Buffer.size()), m_pszProfileName);
      // A value that is cut short fills the buffer up to its terminator: 4095 characters in 4096
      // bytes. That count fails this test, so the buffer doubles to 8192 and the read is repeated.
      if (Got + 1 < Buffer.size())
        return CString(Buffer.data(), static_cast<int>(Got));
      Buffer.resize(Buffer.size() * 2);
    }
  }
  KeyHolder Section(GetSectionKey(lpszSection));
  if (!Section.Key)
    return Default;
  DWORD Type = 0, Size = 0;
  // With no buffer this asks just for type and size; anything but a plain string reads as the
  // default.
  if (RegQueryValueEx(Section.Key, lpszEntry, nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS ||
      Type != REG_SZ)
    return Default;
  // The registry may hold a string without its terminator; the extra zero byte ends the text in
  // that case.
  std::vector<char> Buffer(Size + 1, '\0');
  if (RegQueryValueEx(Section.Key, lpszEntry, nullptr, &Type,
                      reinterpret_cast<LPBYTE>(Buffer.data()), &Size) != ERROR_SUCCESS)
    return Default;
  return CString(Buffer.data());
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
  if (!m_pszRegistryKey)
    return WritePrivateProfileString(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
  if (!lpszEntry) {
    // Opens the application's key, not the section's, because GetSectionKey would first create the
    // section that is to be deleted.
    KeyHolder App(GetAppRegistryKey());
    if (!App.Key)
      return FALSE;
    const LONG Deleted = RegDeleteKey(App.Key, lpszSection);
    // A section that was not there counts as deleted, so repeating the call still succeeds.
    return Deleted == ERROR_SUCCESS || Deleted == ERROR_FILE_NOT_FOUND;
  }
  KeyHolder Section(GetSectionKey(lpszSection));
  if (!Section.Key)
    return FALSE;
  if (!lpszValue) {
    const LONG Deleted = RegDeleteValue(Section.Key, lpszEntry);
    return Deleted == ERROR_SUCCESS || Deleted == ERROR_FILE_NOT_FOUND;
  }
  // The stored size includes the terminator: "abc" is written as 4 bytes.
  return RegSetValueEx(Section.Key, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE *>(lpszValue),
                       static_cast<DWORD>(std::strlen(lpszValue) + 1)) == ERROR_SUCCESS;
}

BOOL CWinApp::GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE *ppData, UINT *pBytes) {
  *ppData = nullptr;
  *pBytes = 0;
  std::vector<BYTE> Bytes;
  if (!m_pszRegistryKey) {
    const CString Text = GetProfileString(lpszSection, lpszEntry, "");
    const std::string Hex(static_cast<LPCSTR>(Text));
    // Missing and empty text look the same here and both give FALSE. An odd length cannot be split
    // into two digits per byte.
    if (Hex.empty() || Hex.size() % 2)
      return FALSE;
    for (size_t I = 0; I < Hex.size(); I += 2) {
      const auto Digit = [](char C) { return C >= 'A' && C <= 'F' ? C - 'A' + 10 : C - '0'; };
      // The first digit is the high half: "A3" gives 10 << 4 | 3, which is 163. Letters are
      // expected in upper case, as WriteProfileBinary writes them.
      Bytes.push_back(static_cast<BYTE>(Digit(Hex[I]) << 4 | Digit(Hex[I + 1])));
    }
  } else {
    KeyHolder Section(GetSectionKey(lpszSection));
    if (!Section.Key)
      return FALSE;
    DWORD Type = 0, Size = 0;
    if (RegQueryValueEx(Section.Key, lpszEntry, nullptr, &Type, nullptr, &Size) != ERROR_SUCCESS ||
        Type != REG_BINARY)
      return FALSE;
    Bytes.resize(Size);
    // An empty value has nothing left to fetch. One that grew since its size was asked for no
    // longer fits, and the call fails.
    if (Size && RegQueryValueEx(Section.Key, lpszEntry, nullptr, &Type, Bytes.data(), &Size) != ERROR_SUCCESS)
      return FALSE;
    // Size now holds the bytes really read, fewer than before if the value shrank between the two
    // calls.
    Bytes.resize(Size);
  }
  *ppData = new BYTE[Bytes.size() ? Bytes.size() : 1];
  // At least one byte is allocated, so an empty registry value still gives a pointer to delete[],
  // with a count of 0.
  std::memcpy(*ppData, Bytes.data(), Bytes.size());
  *pBytes = static_cast<UINT>(Bytes.size());
  return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, LPBYTE pData, UINT nBytes) {
  if (!m_pszRegistryKey) {
    std::string Hex;
    static const char Digits[] = "0123456789ABCDEF";
    for (UINT I = 0; I < nBytes; ++I) {
      // High half first, the order GetProfileBinary reads: 0xA3 becomes "A3".
      Hex += Digits[pData[I] >> 4];
      Hex += Digits[pData[I] & 15];
    }
    return WriteProfileString(lpszSection, lpszEntry, Hex.c_str());
  }
  KeyHolder Section(GetSectionKey(lpszSection));
  if (!Section.Key)
    return FALSE;
  return RegSetValueEx(Section.Key, lpszEntry, 0, REG_BINARY, pData, nBytes) == ERROR_SUCCESS;
}
