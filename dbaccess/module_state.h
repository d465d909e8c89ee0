// What the module keeps for all its objects: its instance (strings come from
// its own table), the client type of its last database registration, and
// its texts.
#pragma once

#include "platform/kernel/kernel.h"

#include <string>

namespace dbaccess {

// String resources of the module; 206 has a Japanese form.
enum StringId : UINT {
  IDS_PROJNAME = 100,
  IDS_MPEG2_HIGH = 200,
  IDS_MPEG2_NORMAL = 201,
  IDS_MPEG1_VCD = 202,
  IDS_PLAYLIST = 203,
  IDS_UNKNOWN = 204,
  IDS_MPEG2_480 = 205,
  IDS_PREPARING = 206,
};

// The module's own string Id, in the user's language where it has one.
std::string moduleString(UINT Id);

// 10 or 0 after a registration, 0 before any; the last writer wins.
DWORD moduleClientType();
void setModuleClientType(DWORD Type);

} // namespace dbaccess
