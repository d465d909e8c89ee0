/*
 * Builds reply texts in two ways: printf formatting, where formatText returns the string and
 * sendFormat sends it as one line, and resource texts, where a name is put in by plain
 * replacement.
 */
#include "tvserver/protocol/reply_text.h"

#include "tvserver/app/server_app.h"

#include <cstdarg>
#include <cstdio>

namespace tvserver {

static std::string formatList(const char *Format, va_list Args) {
  char Small[512];
  va_list Copy;
  // vsnprintf uses up the list it reads, so measuring works on a copy and Args stays fresh for the
  // second pass.
  va_copy(Copy, Args);
  int Length = std::vsnprintf(Small, sizeof Small, Format, Copy);
  va_end(Copy);
  if (Length < 0)
    return {};
  // A length of 511 still fits beside the terminator; 512 takes the second pass.
  if (size_t(Length) < sizeof Small)
    return std::string(Small, size_t(Length));
  std::string Text(size_t(Length) + 1, '\0');
  std::vsnprintf(Text.data(), Text.size(), Format, Args);
  Text.resize(size_t(Length));
  return Text;
}

std::string formatText(const char *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  std::string Text = formatList(Format, Args);
  va_end(Args);
  return Text;
}

void sendFormat(Connection &C, const char *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  std::string Text = formatList(Format, Args);
  va_end(Args);
  C.sendLine(Text);
}

std::string resourceWithName(unsigned Id, std::string_view Name) {
  std::string Text = resourceText(Id);
  size_t At = Text.find("%s");
  if (At != std::string::npos)
    Text.replace(At, 2, Name);
  return Text;
}

void sendResource(Connection &C, unsigned Id) {
  std::string Text = resourceText(Id);
  if (!Text.empty())
    C.sendLine(Text);
}

} // namespace tvserver
