// The channel popup menu: every channel as "short caption, caption", in
// submenus of 32, then the channel list command and the external inputs.
#include "tvdeck/channels/channel_selector.h"

#include "platform/mfc/mfc.h"

namespace tvdeck {

namespace {

constexpr int ItemsPerLevel = 32;
// Nesting stops at the fourth level: every further item goes there.
constexpr int DeepestLevel = 4;
constexpr UINT ChannelListTextId = 63310;
constexpr UINT ChannelListCommand = 32888;
// Counted up by one for each input shown in the menu.
constexpr UINT FirstInputCommand = 32925;

// A string longer than the buffer is cut to 255 characters, and a missing one gives an empty text.
std::string resourceText(UINT Id) {
  char Buffer[256] = {};
  if (LoadString(AfxGetResourceHandle(), Id, Buffer, sizeof Buffer) <= 0)
    return "";
  return Buffer;
}

} // namespace

HMENU CChannelSelector::BuildChannelMenu(UINT First, const char *MoreText) const {
  HMENU Menu = CreatePopupMenu();
  if (!Menu)
    return nullptr;
  HMENU Level = Menu;
  int Depth = 1;
  for (size_t I = 0; I < m_Channels.size(); ++I) {
    const std::string Text = GetChannelShortCaption(int(I)) + " " + GetChannelCaption(int(I));
    AppendMenu(Level, MF_STRING, First + UINT(I), Text.c_str());
    // The submenu is opened as soon as a level is full, before knowing whether a channel follows,
    // so exactly 32 channels end in an empty one.
    if ((I + 1) % ItemsPerLevel != 0 || Depth == DeepestLevel)
      continue;
    HMENU More = CreatePopupMenu();
    AppendMenu(Level, MF_SEPARATOR, 0, nullptr);
    AppendMenu(Level, MF_POPUP, reinterpret_cast<UINT_PTR>(More), MoreText ? MoreText : "");
    Level = More;
    ++Depth;
  }
  // From here on items go to Menu, the top level, however deep the channels nested.
  AppendMenu(Menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(Menu, MF_STRING, ChannelListCommand, resourceText(ChannelListTextId).c_str());
  if (m_dwInputCount == 0)
    return Menu;
  AppendMenu(Menu, MF_SEPARATOR, 0, nullptr);
  UINT Command = FirstInputCommand;
  for (DWORD I = 0; I < m_dwInputCount; ++I) {
    const std::string Caption = GetExtInputCaption(int(I));
    // Inputs without a caption use up no identifier: "Video 1", "" and "Front" give 32925 and
    // 32926, so the identifier does not tell the input's index.
    if (!Caption.empty())
      AppendMenu(Menu, MF_STRING, Command++, Caption.c_str());
  }
  return Menu;
}

void CChannelSelector::ShowChannelMenu(HWND Owner, UINT First, const char *MoreText) {
  HMENU Menu = BuildChannelMenu(First, MoreText);
  if (!Menu)
    return;
  POINT At{};
  GetCursorPos(&At);
  // Without TPM_RETURNCMD the choice reaches Owner as a WM_COMMAND message, so nothing is read
  // from the return value.
  TrackPopupMenu(Menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, At.x, At.y, 0, Owner, nullptr);
  DestroyMenu(Menu);
}

} // namespace tvdeck
