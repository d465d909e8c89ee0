/*
 * Parses arguments and addresses, and prepares text for the log, without keeping any state between
 * calls. The argument parsers skip white space and copy a bounded piece, so their results own
 * their bytes. The two log filters instead return views into the line they are given. Socket error
 * codes are looked up in a fixed table, with a numbered text as the fallback.
 */
#include "tvserver/protocol/protocol_text.h"

#include "platform/net/sockets.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace tvserver {

namespace {

constexpr std::string_view LoginVerb = "Initialize";
constexpr std::string_view PasswordKey = "Password:";
constexpr size_t ArgumentLimit = 31;

const char *skipSpace(const char *Text) {
  // The cast matters because isspace is undefined for negative values, which bytes from 0x80 up
  // become where char is signed.
  while (*Text && std::isspace(static_cast<unsigned char>(*Text)))
    ++Text;
  return Text;
}

// At most ArgumentLimit bytes of Text, up to its end.
std::string takeArgument(const char *Text) {
  return std::string(Text, ::strnlen(Text, ArgumentLimit));
}

bool equalsIgnoringCase(std::string_view A, std::string_view B) {
  // Equal sizes are settled first, which keeps B[I] in range in the loop.
  if (A.size() != B.size())
    return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) !=
        std::tolower(static_cast<unsigned char>(B[I])))
      return false;
  return true;
}

struct SocketErrorName {
  int Code;
  const char *Text;
};

// The socket errors a server meets, in the words a user reads in the log.
constexpr SocketErrorName SocketErrors[] = {
    {WSAEACCES, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {WSAEADDRINUSE, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {WSAEADDRNOTAVAIL, "The requested address is not valid in its context."},
    {WSAECONNABORTED, "An established connection was aborted by the software in your host machine."},
    {WSAECONNRESET, "An existing connection was forcibly closed by the remote host."},
    {WSAEINVAL, "An invalid argument was supplied."},
    {WSAEMFILE, "Too many open sockets."},
    {WSAENETDOWN, "A socket operation encountered a dead network."},
    {WSAENOBUFS, "An operation on a socket could not be performed because the system lacked sufficient buffer space or because a queue was full."},
    {WSAENOTCONN, "A request to send or receive data was disallowed because the socket is not connected."},
    {WSAENOTSOCK, "An operation was attempted on something that is not a socket."},
    {WSAETIMEDOUT, "A connection attempt failed because the connected party did not properly respond after a period of time."},
    {WSANOTINITIALISED, "Either the application has not called WSAStartup, or WSAStartup failed."},
};

} // namespace

bool lineStartsWith(const char *Line, std::string_view Prefix) {
  // A line shorter than Prefix differs at its terminating zero, where the comparison stops, so
  // nothing behind it is read.
  return std::strncmp(Line, Prefix.data(), Prefix.size()) == 0;
}

std::string loginTokenArgument(const char *AfterInitialize) {
  const char *Text = skipSpace(AfterInitialize);
  // Text[1] is read only after a 'P' was found, so an empty argument is not read past its
  // terminator.
  if (Text[0] != 'P' || Text[1] != '=')
    return {};
  return takeArgument(Text + 2);
}

EchoChange echoArgument(const char *Line, size_t Length) {
  constexpr size_t VerbBytes = 5;
  // A shorter line would put Line + 5 behind its terminator; at exactly five bytes it points at
  // the terminator, giving an empty argument and Keep.
  if (Length < VerbBytes)
    return EchoChange::Keep;
  std::string Text = takeArgument(skipSpace(Line + VerbBytes));
  if (equalsIgnoringCase(Text, "on"))
    return EchoChange::On;
  if (equalsIgnoringCase(Text, "off"))
    return EchoChange::Off;
  return EchoChange::Keep;
}

uint32_t parseDottedAddress(const std::string &Text) {
  int A = 0, B = 0, C = 0, D = 0;
  if (std::sscanf(Text.c_str(), "%d.%d.%d.%d", &A, &B, &C, &D) != 4)
    return 0;
  return (uint32_t(A & 0xFF) << 24) | (uint32_t(B & 0xFF) << 16) | (uint32_t(C & 0xFF) << 8) |
         uint32_t(D & 0xFF);
}

std::string dottedAddress(uint32_t Address) {
  char Text[16];
  std::snprintf(Text, sizeof(Text), "%u.%u.%u.%u", Address >> 24, (Address >> 16) & 0xFF,
                (Address >> 8) & 0xFF, Address & 0xFF);
  return Text;
}

std::string_view requestLogText(std::string_view Line) {
  // The result points into the caller's text and must not outlive it.
  if (Line.starts_with(LoginVerb))
    return Line.substr(0, LoginVerb.size());
  return Line;
}

std::string_view replyLogText(std::string_view Line) {
  // The key itself stays, so the log still shows that such a line was sent.
  if (Line.starts_with(PasswordKey))
    return Line.substr(0, PasswordKey.size());
  return Line;
}

std::string socketErrorText(int Code) {
  for (const SocketErrorName &E : SocketErrors)
    if (E.Code == Code)
      return E.Text;
  char Text[48];
  std::snprintf(Text, sizeof(Text), "Socket error %d.", Code);
  return Text;
}

} // namespace tvserver
