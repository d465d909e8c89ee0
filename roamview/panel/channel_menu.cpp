/*
 * Spreads captions over a chain of popup menus and maps a chosen command back to the caption's
 * index. Items go in first and links second, so each link sits below its popup's items. Popups the
 * captions don't reach stay unlinked, which is why the destructor checks them one by one.
 */
#include "roamview/panel/channel_menu.h"

namespace roamview::panel {

std::string channelMenuCaption(const std::string &Caption) {
  if (Caption.size() <= ChannelCaptionBytes)
    return Caption;
  return Caption.substr(0, ChannelCaptionBytes) + "...";
}

ChannelMenus::~ChannelMenus() {
  // The first popup owns the ones it leads to: destroy it alone when it
  // leads anywhere, else each on its own.
  if (Popups[0])
    DestroyMenu(Popups[0]);
  for (int P = 1; P < ChannelPopups; ++P) {
    if (Popups[P] && IsMenu(Popups[P]))
      DestroyMenu(Popups[P]);
  }
}

void buildChannelMenus(ChannelMenus &Menus, const std::vector<std::string> &Captions, const std::string &NextText) {
  for (HMENU &Popup : Menus.Popups)
    Popup = CreatePopupMenu();
  const size_t Count = Captions.size();
  // The command range has 97 numbers, so captions past the 97th get no item.
  for (size_t I = 0; I < Count && I <= ChannelCommandLast - ChannelCommandFirst; ++I) {
    const int P = int(I) / ChannelsPerPopup < ChannelPopups ? int(I) / ChannelsPerPopup : ChannelPopups - 1;
    AppendMenu(Menus.Popups[P], MF_STRING, ChannelCommandFirst + I, channelMenuCaption(Captions[I]).c_str());
  }
  for (int P = 0; P + 1 < ChannelPopups; ++P) {
    // With 45 captions, popups 0 and 1 get a link; at P = 2 the test 45 <= 60 ends the loop.
    if (Count <= size_t(ChannelsPerPopup) * (P + 1))
      break;
    AppendMenu(Menus.Popups[P], MF_SEPARATOR, 0, nullptr);
    AppendMenu(Menus.Popups[P], MF_POPUP, reinterpret_cast<UINT_PTR>(Menus.Popups[P + 1]), NextText.c_str());
  }
}

int channelOfCommand(UINT Command, int Count) {
  if (Command < ChannelCommandFirst || Command > ChannelCommandLast)
    return -1;
  const int Index = int(Command - ChannelCommandFirst);
  return Index < Count ? Index : -1;
}

} // namespace roamview::panel
