// Which title the viewer's frame window has: older viewers (before 4.6) use
// another one. Decided from the FileVersion text of the viewer's version
// block.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace irremote {

// String ids of the resource library's window titles.
inline constexpr unsigned TitleCurrentViewer = 8010;
inline constexpr unsigned TitlePellumViewer = 8057;
inline constexpr unsigned TitleOldViewer = 8082;

struct ViewerVersion {
  int32_t major;
  int32_t minor;
};

// "a, b, c, d": at least three commas, numbers read leniently; else none.
std::optional<ViewerVersion> parseFileVersion(std::string_view Text);

// The string id of the viewer's title. Pellum: the Pellum application is the
// one installed.
unsigned chooseViewerTitleId(std::optional<ViewerVersion> Version, bool Pellum);

// Reads the viewer's FileVersion from its version block (path in HKLM
// "Software\Corvane Corporation\Tavisk" "zqrpath").
std::optional<ViewerVersion> getViewerVersion();

} // namespace irremote
