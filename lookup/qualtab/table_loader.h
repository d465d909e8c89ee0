// Building the three tables from their private-profile files. Each loader is
// given the folder of the files (ending in a backslash), replaces the table's
// contents and path, and returns false only when memory runs out; missing
// keys and sections read as 0 or empty text.
#pragma once

#include "lookup/qualtab/tables.h"

#include <string>

namespace qualtab {

inline constexpr const char *QualityFileName = "qualtab.tqi";
inline constexpr const char *ModelFileName = "qualtab.mdi";
inline constexpr const char *CaptionFileName = "qualtab.str";

bool loadQualityTable(TQInfoTbl &Table, const std::string &Folder);
bool loadModelTable(ModelInfoTbl &Table, const std::string &Folder);
bool loadCaptionTable(StrInfoTbl &Table, const std::string &Folder);

} // namespace qualtab
