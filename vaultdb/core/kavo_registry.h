// Reads the suite's settings: "Software\<company>\<product>[\<subkey>]",
// first under HKEY_CURRENT_USER, then under HKEY_LOCAL_MACHINE.
#pragma once

#include <string>

class CKavoRegistryKey {
public:
  void SetKey(const char *Company, const char *Product, const char *Subkey);
  // True with the data of the first value whose name equals Name without
  // regard to case (a string value; other types are passed over).
  bool QueryString(const char *Name, std::string &Value) const;

private:
  std::string m_Company;
  std::string m_Product;
  std::string m_Subkey;
};
