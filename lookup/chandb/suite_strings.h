// Texts of the suite's resource library, the library named by the registry
// value "RESOURCEPATH". The library is loaded for the life of one object,
// which lives for one export call.
#pragma once

#include "platform/kernel/kernel.h"

#include <string>

namespace chandb {

// Identifiers of the texts chandb takes from the library.
enum SuiteString : UINT {
  StrRearInput = 20001,
  StrFrontInput = 20002,
  StrTuner = 20003,
  StrDigitalInput = 20004,
  StrChannelFileComment = 20005,
  StrOtherChannel = 20011,
  StrCableChannelFormat = 20012,       // one number: the channel
  StrTerrestrialChannelFormat = 20013, // one number: the channel
  StrVideoInput = 20022,
  StrVideoInputFormat = 20023,         // one number: 1 rear, 2 front
  StrDigitalShort = 20024,
};

class SuiteStrings {
public:
  SuiteStrings();
  ~SuiteStrings();
  SuiteStrings(const SuiteStrings &) = delete;
  SuiteStrings &operator=(const SuiteStrings &) = delete;

  // False when "RESOURCEPATH" cannot be read or its library not loaded.
  bool ok() const { return Library != nullptr; }
  // The text, empty when the library lacks it.
  std::string get(UINT Id) const;
  // The text used as a format of one integer. Only one integer conversion
  // (with flags and width) and "%%" are honoured; any other conversion is
  // kept as it stands, so a text can never read arguments that are not there.
  std::string format(UINT Id, int Number) const;

private:
  HMODULE Library = nullptr;
};

// The formatting rule of SuiteStrings::format, on a given text.
std::string formatOneNumber(const std::string &Format, int Number);

} // namespace chandb
