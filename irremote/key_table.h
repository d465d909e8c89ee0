// The remote control's fixed key vocabulary: one row per key, with what the
// key does to the TV viewer and to the DVD player. The table is filled once
// at start-up (after "Remlink" is registered) and may be replaced once by its
// WinDVD variant, which differs only in the DVD actions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace irremote {

enum class RemoteActionKind : int32_t {
  Keystroke = 0,
  PostMessage = 1,
  StartOrExit = 2,
  None = 4,
  VolumeUp = 5,
  VolumeDown = 6,
  MuteToggle = 7,
};

struct RemoteKeyAction {
  RemoteActionKind kind = RemoteActionKind::None;
  int32_t alt = 0;
  int32_t ctrl = 0;
  int32_t shift = 0;
  uint16_t virtualKey = 0;
  uint32_t message = 0;
  uint32_t wParam = 0;
  uint32_t lParam = 0;
};

struct RemoteKeyEntry {
  char label[32];
  char caption[32]; // as printed on the remote; nothing reads it
  uint16_t category;
  uint16_t keyCode;
  RemoteKeyAction viewerAction;
  RemoteKeyAction dvdAction;
};

inline constexpr int RemoteKeyCount = 54;
// The device category of every key of the remote.
inline constexpr uint16_t RemoteCategory = 5722;

using RemoteKeyTable = std::array<RemoteKeyEntry, RemoteKeyCount>;

// The default table; Remlink is the run-time id of the registered message
// "Remlink", which the DVD actions post.
RemoteKeyTable makeRemoteKeyTable(uint32_t Remlink);
// The same rows with the DVD actions as keystrokes for WinDVD.
RemoteKeyTable makeWinDvdKeyTable(uint32_t Remlink);

// The first row holding KeyCode, or none when the key is unknown.
std::optional<int> findKeyRow(const RemoteKeyTable &Table, uint16_t KeyCode);

} // namespace irremote
