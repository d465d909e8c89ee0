// tavisk-serverpeer: plays the other programs of a desktop beside a running
// tvserver, one small step per call, for tools/demo/server-windows.sh: finds
// its windows, chooses its commands, types into its dialogs and clicks their
// buttons through window messages, and logs clients in on its command port.
//
//   tavisk-serverpeer free-port                 a TCP and UDP port free on every address
//   tavisk-serverpeer set-suite NAME TEXT       a text value of the suite's machine key
//   tavisk-serverpeer server [MS]               the running server's main window
//   tavisk-serverpeer find TITLE [MS]           a shown top-level window with that title
//   tavisk-serverpeer gone HANDLE [MS]          waits until the window has ended
//   tavisk-serverpeer process HANDLE            the id of the process that owns the window
//   tavisk-serverpeer command HANDLE ID         a menu or button command to the window
//   tavisk-serverpeer type HANDLE CONTROL TEXT  replaces an edit's text, key by key
//   tavisk-serverpeer click HANDLE CONTROL      clicks a button of a dialog
//   tavisk-serverpeer minimise HANDLE           as the window's minimise box does
//   tavisk-serverpeer clients PORT PASSWORD COUNT SECONDS
//       logs COUNT clients in, from 127.0.0.2 on (the server counts users by
//       address), and holds them for SECONDS or until stopped
//
// Handles are printed and read as hexadecimal numbers. Waits end after MS
// milliseconds (default 20000) with exit status 1.
#include "common/secret_digest.h"

#include "platform/kernel/kernel.h"
#include "platform/net/net.h"
#include "platform/user/user.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
// The mark the server leaves on its main window once it serves.
constexpr const char *ServerMark = "VAULTDBServAppKey_B76FC291_779A_4A48_BE3D_D39ED915E087";
constexpr DWORD DefaultWaitMs = 20000;
constexpr DWORD StepMs = 20;

int usage() {
  std::fprintf(stderr, "usage: tavisk-serverpeer free-port | set-suite NAME TEXT | server [MS] |\n"
                       "       find TITLE [MS] | gone HANDLE [MS] | process HANDLE |\n"
                       "       command HANDLE ID | type HANDLE CONTROL TEXT | click HANDLE CONTROL |\n"
                       "       minimise HANDLE | clients PORT PASSWORD COUNT SECONDS\n");
  return 2;
}

HWND handleOf(const char *Text) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(Text, nullptr, 16)));
}

int printHandle(HWND Window) {
  std::printf("%lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(Window)));
  return 0;
}

// Asks Find every StepMs until it answers or Ms have passed.
template <typename F> HWND waitFor(DWORD Ms, F Find) {
  for (DWORD Waited = 0;; Waited += StepMs) {
    if (HWND Window = Find())
      return Window;
    if (Waited >= Ms)
      return nullptr;
    Sleep(StepMs);
  }
}

HWND markedServer() {
  HWND Found = nullptr;
  EnumWindows(
      [](HWND Window, LPARAM Param) -> BOOL {
        if (!GetProp(Window, ServerMark))
          return TRUE;
        *reinterpret_cast<HWND *>(Param) = Window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&Found));
  return Found;
}

int freePort() {
  WSADATA Data;
  WSAStartup(0x0101, &Data);
  for (int Attempt = 0; Attempt < 50; ++Attempt) {
    SOCKET Stream = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    int Length = sizeof Address;
    const bool Bound =
        bind(Stream, reinterpret_cast<sockaddr *>(&Address), sizeof Address) == 0 &&
        getsockname(Stream, reinterpret_cast<sockaddr *>(&Address), &Length) == 0;
    SOCKET Datagram = socket(AF_INET, SOCK_DGRAM, 0);
    const bool Both =
        Bound && bind(Datagram, reinterpret_cast<sockaddr *>(&Address), sizeof Address) == 0;
    closesocket(Datagram);
    closesocket(Stream);
    if (Both) {
      std::printf("%u\n", unsigned(ntohs(Address.sin_port)));
      return 0;
    }
  }
  std::fprintf(stderr, "tavisk-serverpeer: no free port\n");
  return 1;
}

int setSuite(const char *Name, const char *Text) {
  HKEY Key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key,
                     nullptr) != ERROR_SUCCESS)
    return 1;
  const LONG Stored = RegSetValueEx(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Text),
                                    DWORD(std::strlen(Text) + 1));
  RegCloseKey(Key);
  return Stored == ERROR_SUCCESS ? 0 : 1;
}

// Replaces the edit's text as a user does: everything selected, Backspace,
// then one key per character. Posted, so the dialog's own loop takes them in
// order.
int typeInto(HWND Dialog, int Control, const char *Text) {
  HWND Edit = GetDlgItem(Dialog, Control);
  if (!Edit)
    return 1;
  SendMessage(Edit, EM_SETSEL, 0, -1);
  PostMessage(Edit, WM_CHAR, '\b', 1);
  for (const char *C = Text; *C; ++C)
    PostMessage(Edit, WM_CHAR, WPARAM(static_cast<unsigned char>(*C)), 1);
  return 0;
}

// One logged-in client: a command connection from its own loopback address.
class Client {
public:
  ~Client() {
    if (Socket != INVALID_SOCKET)
      closesocket(Socket);
  }

  bool logIn(const char *From, unsigned Port, const std::string &Key) {
    Socket = socket(AF_INET, SOCK_STREAM, 0);
    if (Socket == INVALID_SOCKET)
      return false;
    DWORD Timeout = 10000;
    setsockopt(Socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&Timeout),
               sizeof Timeout);
    sockaddr_in Local{}, Server{};
    Local.sin_family = Server.sin_family = AF_INET;
    Local.sin_addr.s_addr = inet_addr(From);
    Server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Server.sin_port = htons(USHORT(Port));
    if (bind(Socket, reinterpret_cast<sockaddr *>(&Local), sizeof Local) != 0 ||
        connect(Socket, reinterpret_cast<sockaddr *>(&Server), sizeof Server) != 0)
      return false;
    // The token answers for this connection's address as the server sees it.
    const std::string Line =
        "Initialize P=" + tavisk::computeLoginToken(Key, ntohl(Local.sin_addr.s_addr)) + "\r\n";
    if (send(Socket, Line.data(), int(Line.size()), 0) != int(Line.size()))
      return false;
    std::string Reply;
    char Byte = 0;
    while (Reply.find("\r\n") == std::string::npos && Reply.size() < 256 &&
           recv(Socket, &Byte, 1, 0) == 1)
      Reply += Byte;
    return Reply.rfind("Initialize OK\r\n", 0) == 0;
  }

private:
  SOCKET Socket = INVALID_SOCKET;
};

int holdClients(unsigned Port, const char *Password, int Count, DWORD Seconds) {
  WSADATA Data;
  WSAStartup(0x0101, &Data);
  const std::string Key = tavisk::deriveServerKey(Password);
  std::vector<std::unique_ptr<Client>> Clients;
  for (int I = 0; I < Count; ++I) {
    const std::string From = "127.0.0." + std::to_string(2 + I);
    Clients.push_back(std::make_unique<Client>());
    if (!Clients.back()->logIn(From.c_str(), Port, Key)) {
      std::fprintf(stderr, "tavisk-serverpeer: the client from %s was not logged in\n",
                   From.c_str());
      return 1;
    }
  }
  std::printf("logged in %d\n", Count);
  std::fflush(stdout);
  Sleep(Seconds * 1000);
  return 0;
}

} // namespace

int main(int Argc, char **Argv) {
  if (Argc < 2)
    return usage();
  const std::string Verb = Argv[1];
  const auto Wait = [&](int Index) {
    return Argc > Index ? DWORD(std::strtoul(Argv[Index], nullptr, 10)) : DefaultWaitMs;
  };
  const auto Found = [](HWND Window) { return Window ? printHandle(Window) : 1; };

  if (Verb == "free-port" && Argc == 2)
    return freePort();
  if (Verb == "set-suite" && Argc == 4)
    return setSuite(Argv[2], Argv[3]);
  if (Verb == "server" && Argc <= 3)
    return Found(waitFor(Wait(2), markedServer));
  if (Verb == "find" && (Argc == 3 || Argc == 4)) {
    const char *Title = Argv[2];
    return Found(waitFor(Wait(3), [Title]() -> HWND {
      HWND Window = FindWindow(nullptr, Title);
      return Window && IsWindowVisible(Window) ? Window : nullptr;
    }));
  }
  if (Verb == "gone" && (Argc == 3 || Argc == 4)) {
    HWND Window = handleOf(Argv[2]);
    // Answers the window itself while it is still there.
    return waitFor(Wait(3), [Window]() -> HWND { return IsWindow(Window) ? nullptr : Window; })
               ? 0
               : 1;
  }
  if (Verb == "process" && Argc == 3) {
    DWORD Process = 0;
    if (!GetWindowThreadProcessId(handleOf(Argv[2]), &Process))
      return 1;
    std::printf("%lu\n", static_cast<unsigned long>(Process));
    return 0;
  }
  if (Verb == "command" && Argc == 4)
    return PostMessage(handleOf(Argv[2]), WM_COMMAND, WPARAM(std::strtoul(Argv[3], nullptr, 10)), 0)
               ? 0
               : 1;
  if (Verb == "type" && Argc == 5)
    return typeInto(handleOf(Argv[2]), std::atoi(Argv[3]), Argv[4]);
  if (Verb == "click" && Argc == 4) {
    HWND Button = GetDlgItem(handleOf(Argv[2]), std::atoi(Argv[3]));
    return Button && PostMessage(Button, BM_CLICK, 0, 0) ? 0 : 1;
  }
  if (Verb == "minimise" && Argc == 3)
    return PostMessage(handleOf(Argv[2]), WM_SYSCOMMAND, SC_MINIMIZE, 0) ? 0 : 1;
  if (Verb == "clients" && Argc == 6)
    return holdClients(unsigned(std::strtoul(Argv[2], nullptr, 10)), Argv[3], std::atoi(Argv[4]),
                       DWORD(std::strtoul(Argv[5], nullptr, 10)));
  return usage();
}
