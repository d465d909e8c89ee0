/*
 * Answers discovery questions sent over UDP with this computer's name. start binds a socket to the
 * server's port and has the platform post BrowseSocketMessage to the window when data waits;
 * onDatagram then reads one datagram, checks the sender's address and replies with what
 * browseAnswer decides. stop gives the socket up, and INVALID_SOCKET marks the idle state
 * throughout.
 */
#include "tvserver/app/browse_responder.h"

#include "tvserver/app/app_state.h"

#include <cstdio>

namespace tvserver {

namespace {

constexpr std::string_view Question1 = "Vidmora message: What is your name?";
constexpr std::string_view Question2 = "Vidmora message2: What is your name?";
constexpr std::string_view Question3 = "Vidmora message3: What is your name?";
constexpr std::string_view AnswerPrefix = "Vidmora message: My name is ";
// The function masks of "GetFunction" and "GetCFunction".
constexpr int FunctionMask = 2783;
constexpr int SecondFunctionMask = 4;
constexpr int LongestDatagram = 255;

// Format must take exactly one int. The error is read here, so no other socket call may come
// between the failure and this call.
void showFailure(HWND Owner, const char *Format) {
  char Text[64];
  std::snprintf(Text, sizeof Text, Format, WSAGetLastError());
  MessageBox(Owner, Text, applicationName().c_str(), MB_OK);
}

std::string computerName() {
  char Name[MAX_COMPUTERNAME_LENGTH + 1] = "";
  // Size goes in as the buffer's size and comes back as the name's length without the closing
  // zero.
  DWORD Size = sizeof Name;
  return GetComputerName(Name, &Size) ? std::string(Name, Size) : std::string();
}

} // namespace

std::optional<std::string> browseAnswer(std::string_view Datagram, const BrowseFacts &Facts,
                                        const std::string &DottedSender, bool *IsQuestion) {
  // The text ends at its first zero, as the questions are compared as text.
  Datagram = Datagram.substr(0, Datagram.find('\0'));
  // The comparison is exact, including case and blanks; anything else is no question and gets no
  // answer.
  const bool First = Datagram == Question1;
  const bool Later = Datagram == Question2 || Datagram == Question3;
  *IsQuestion = First || Later;
  // IsQuestion is already set here, so the caller logs a question even when it stays unanswered
  // for want of a password.
  if (!*IsQuestion || !Facts.PasswordSet)
    return std::nullopt;
  std::string Answer = std::string(AnswerPrefix) + Facts.ComputerName;
  if (First)
    return Answer;
  // Just the later questions need this check, as their answer adds the two function masks: for a
  // computer named DEN it ends in "DEN 2783 4".
  if (!platformSecurityCheck(DottedSender))
    return std::nullopt;
  return Answer + " " + std::to_string(FunctionMask) + " " + std::to_string(SecondFunctionMask);
}

void BrowseResponder::start(HWND Window) {
  // Makes a repeated start release the earlier socket, which would otherwise still hold the port.
  stop();
  Owner = Window;
  ComputerName = computerName();
  Socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (Socket == INVALID_SOCKET) {
    showFailure(Owner, "UDP socket create failed. err=%d");
    return;
  }
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(USHORT(serverPort()));
  Address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(Socket, reinterpret_cast<const sockaddr *>(&Address), sizeof Address) == SOCKET_ERROR) {
    // closesocket may replace the last error, so it is saved and put back for showFailure to
    // report.
    int Error = WSAGetLastError();
    closesocket(Socket);
    Socket = INVALID_SOCKET;
    WSASetLastError(Error);
    showFailure(Owner, "UDP socket bind failed. err=%d");
    return;
  }
  // This also makes the socket non-blocking, so a read without waiting data fails at once instead
  // of stalling the window's thread.
  if (WSAAsyncSelect(Socket, Window, BrowseSocketMessage, FD_READ) == SOCKET_ERROR) {
    int Error = WSAGetLastError();
    closesocket(Socket);
    Socket = INVALID_SOCKET;
    WSASetLastError(Error);
    showFailure(Owner, "UDP socket create failed. err=%d");
  }
}

void BrowseResponder::stop() {
  if (Socket == INVALID_SOCKET)
    return;
  // Ends the notices before the socket closes. One already posted can still arrive, which is why
  // onDatagram tests for INVALID_SOCKET.
  WSAAsyncSelect(Socket, Owner, 0, 0);
  closesocket(Socket);
  Socket = INVALID_SOCKET;
}

void BrowseResponder::onDatagram() {
  if (Socket == INVALID_SOCKET)
    return;
  char Buffer[LongestDatagram + 1];
  sockaddr_in Sender{};
  int SenderLength = sizeof Sender;
  // One read per message is enough, because the platform posts FD_READ again while data remains. A
  // datagram longer than 255 bytes fails with WSAEMSGSIZE and is dropped.
  int Length = recvfrom(Socket, Buffer, LongestDatagram, 0, reinterpret_cast<sockaddr *>(&Sender),
                        &SenderLength);
  if (Length == SOCKET_ERROR)
    return;

  // Host byte order puts the first number in the top byte. The longest dotted text has 15
  // characters, which with the closing zero fills Dotted.
  const ULONG From = ntohl(Sender.sin_addr.s_addr);
  char Dotted[16];
  std::snprintf(Dotted, sizeof Dotted, "%u.%u.%u.%u", unsigned(From >> 24) & 0xFF,
                unsigned(From >> 16) & 0xFF, unsigned(From >> 8) & 0xFF, unsigned(From) & 0xFF);
  // Tested before the content is looked at, so a refused sender causes neither the log line below
  // nor an answer.
  if (!addressAdmitted(Dotted))
    return;

  BrowseFacts Facts;
  // Read anew for each datagram, unlike the computer name, which start reads once.
  Facts.PasswordSet = !readServerKey().empty();
  Facts.ComputerName = ComputerName;
  bool IsQuestion = false;
  auto Answer = browseAnswer(std::string_view(Buffer, size_t(Length)), Facts, Dotted, &IsQuestion);
  if (IsQuestion)
    appendLog("Server browse request");
  if (Answer)
    sendto(Socket, Answer->data(), int(Answer->size()), 0, reinterpret_cast<sockaddr *>(&Sender),
           SenderLength);
}

} // namespace tvserver
