// "CapsuleInfo": where playback of each of the last ten sources was left,
// newest first. The first character counts the entries ("1" to "9", "F" for
// ten); each entry is "<source>" followed by its stop text; the value ends
// with one blank.
#pragma once

#include <ctime>
#include <string>

namespace roamview {

inline constexpr const char *CapsuleHistoryEntry = "CapsuleInfo";

// The value after recording Source's stop text: its old entry goes, the
// new one comes first, and an eleventh source drops the oldest.
std::string CapsuleHistoryAfter(const std::string &Stored, const std::string &Source, const std::string &StopText);

// The stop text: the local time with DateFormat (strftime), a backslash,
// and the position (seconds, at least 0) as hours, minutes and whole
// seconds with PositionFormat.
std::string StopPositionText(const std::tm &When, double Seconds, const std::string &DateFormat,
                             const std::string &PositionFormat);

} // namespace roamview
