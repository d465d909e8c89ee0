// Fuzz target for what the command connection makes of outside bytes: line
// assembly with its editing rules, and the login, echo and log texts of each
// line. Only crashes and sanitizer reports count.
#include "tvserver/protocol/line_assembler.h"
#include "tvserver/protocol/protocol_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static tvserver::LineAssembler Assembler; // lines may span inputs, as reads do
  Assembler.feed(reinterpret_cast<const char *>(Data), Size, [](const char *Line, size_t Length) {
    if (Line[Length] != 0 || Length > tvserver::LineAssembler::MaxLine)
      __builtin_trap();
    constexpr std::string_view Login = "Initialize";
    if (tvserver::lineStartsWith(Line, Login))
      (void)tvserver::loginTokenArgument(Line + Login.size());
    (void)tvserver::echoArgument(Line, Length);
    std::string_view Text(Line, Length);
    if (tvserver::requestLogText(Text).size() > Length)
      __builtin_trap();
    (void)tvserver::replyLogText(Text);
  });
  return 0;
}
