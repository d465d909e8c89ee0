// The chat window's text traffic without its window. Lines and notices
// cross to the window as owned copies: the poster hands a heap string with
// the message and the receiver takes it back, so a burst of lines can
// never overwrite a text before the window has read it, and a message that
// could not be posted frees its text at once. The list keeps the newest
// lines: when it holds more than 100, the oldest goes before a new one.
#pragma once

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

#include <deque>
#include <memory>
#include <string>

namespace roamview::panel {

inline constexpr size_t ChatListLimit = 100;
// wParam of "Chat Message": a line the user sends; the window was hidden.
inline constexpr WPARAM ChatSent = 10, ChatHidden = 0;

// Posts Message with an owned copy of Text as lParam; false (and the copy
// freed) when the post failed.
bool postOwnedText(HWND Window, UINT Message, WPARAM Wp, std::string Text);
// The text a posted message owns; empty for a message that carries none.
std::unique_ptr<std::string> takeOwnedText(LPARAM Lp);

// The line sent as "name: message".
std::string chatLineOf(const std::string &Name, const std::string &Message);

class ChatLines {
public:
  void add(std::string Line);
  const std::deque<std::string> &lines() const { return Lines; }

private:
  std::deque<std::string> Lines;
};

} // namespace roamview::panel
