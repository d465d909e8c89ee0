/*
 * Hands strings over through posted window messages as heap pointers, and keeps a bounded list of
 * lines.
 */
#include "roamview/panel/chat_lines.h"

namespace roamview::panel {

bool postOwnedText(HWND Window, UINT Message, WPARAM Wp, std::string Text) {
  auto Owned = std::make_unique<std::string>(std::move(Text));
  if (!PostMessage(Window, Message, Wp, reinterpret_cast<LPARAM>(Owned.get())))
    return false;
  // The receiver owns the string from here and must pass its lParam to takeOwnedText exactly once.
  Owned.release();
  return true;
}

std::unique_ptr<std::string> takeOwnedText(LPARAM Lp) { return std::unique_ptr<std::string>(reinterpret_cast<std::string *>(Lp)); }

std::string chatLineOf(const std::string &Name, const std::string &Message) { return Name + ": " + Message; }

void ChatLines::add(std::string Line) {
  if (Lines.size() > ChatListLimit)
    Lines.pop_front();
  Lines.push_back(std::move(Line));
}

} // namespace roamview::panel
