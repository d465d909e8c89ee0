// The operation panel's channel menu: the channel captions in popups of 20,
// each full popup leading to the next through a "Next" item; captions
// longer than 30 bytes are cut there and end in "...". Choosing item
// 34000 + i selects channel i.
#pragma once

#include "platform/user/user.h"

#include <string>
#include <vector>

namespace roamview::panel {

inline constexpr UINT ChannelCommandFirst = 34000, ChannelCommandLast = 34096;
inline constexpr int ChannelsPerPopup = 20, ChannelPopups = 5;
inline constexpr size_t ChannelCaptionBytes = 30;

std::string channelMenuCaption(const std::string &Caption);

// The five popups, filled; the first is the one to track. Destroying it
// destroys the others it leads to; DestroyMenus destroys all five.
struct ChannelMenus {
  HMENU Popups[ChannelPopups] = {};
  ~ChannelMenus();
  ChannelMenus() = default;
  ChannelMenus(const ChannelMenus &) = delete;
  ChannelMenus &operator=(const ChannelMenus &) = delete;
};

void buildChannelMenus(ChannelMenus &Menus, const std::vector<std::string> &Captions, const std::string &NextText);

// The channel a menu command selects; -1 for another command.
int channelOfCommand(UINT Command, int Count);

} // namespace roamview::panel
