// The small texts of the line protocol: prefix tests, the login token and
// echo arguments, addresses, and what the connection log may see of a
// request or a reply line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvserver {

// True when the zero-ended Line begins with the bytes of Prefix.
bool lineStartsWith(const char *Line, std::string_view Prefix);

// The text a login line carries after "Initialize": white space, "P=", then
// at most 31 bytes taken as they are (a trailing blank included); empty when
// "P=" is missing.
std::string loginTokenArgument(const char *AfterInitialize);

enum class EchoChange { On, Off, Keep };
// The echo verb's argument: the text after the line's first five bytes,
// leading white space skipped, at most 31 bytes, compared with "on" and
// "off" without regard to case.
EchoChange echoArgument(const char *Line, size_t Length);

// "%d.%d.%d.%d" into a u32 with the first number in the top byte; 0 when
// the text is not a dotted address.
uint32_t parseDottedAddress(const std::string &Text);
std::string dottedAddress(uint32_t Address);

// What the connection log shows of a request: a login line loses everything
// after "Initialize", so no token reaches the log.
std::string_view requestLogText(std::string_view Line);
// What it shows of a reply line: the value of a "Password:" line is left
// out, so no password (nor its digest) reaches the log.
std::string_view replyLogText(std::string_view Line);

// The message text for a socket error code, as the connection log and the
// listener's warning show it.
std::string socketErrorText(int Code);

} // namespace tvserver
