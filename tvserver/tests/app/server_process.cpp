/*
 * Builds a machine root holding its own copy of the server program, runs that copy as separate
 * processes and watches them from outside through windows, registry values, datagrams and files.
 * SetUp must come first: it picks the port and derives the host and suite spellings of the
 * program's path, on which start, logFile and the port helpers depend. Handles from start collect
 * in Started, and TearDown ends and closes them before the base class tears down. The waits report
 * a timeout as false or null instead of failing the test, so callers have to check the result.
 */
#include "server_process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tvserver::test {

namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
constexpr const char *InstanceKey = "VAULTDBServAppKey_B76FC291_779A_4A48_BE3D_D39ED915E087";
// The resource library names the program and its key.
constexpr const char *ProgramName = "Vidmora Server";

void setValue(HKEY Root, const std::string &Key, const char *Name, DWORD Type, const void *Data,
              DWORD Size) {
  HKEY Handle = nullptr;
  // A failed assertion returns from this helper only; the setter's caller carries on unless it
  // checks HasFatalFailure.
  ASSERT_EQ(RegCreateKeyEx(Root, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Handle,
                           nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(Handle, Name, 0, Type, static_cast<const BYTE *>(Data), Size);
  RegCloseKey(Handle);
}

// A port free for both TCP and UDP on every local address.
UINT freePort() {
  for (int Attempt = 0; Attempt < 50; ++Attempt) {
    SOCKET Stream = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_ANY);
    int Length = sizeof Address;
    // Binding to port 0 lets the system choose, and getsockname writes the choice back into
    // Address, so the datagram bind below tries the same number.
    if (bind(Stream, reinterpret_cast<sockaddr *>(&Address), sizeof Address) != 0 ||
        getsockname(Stream, reinterpret_cast<sockaddr *>(&Address), &Length) != 0) {
      closesocket(Stream);
      continue;
    }
    SOCKET Datagram = socket(AF_INET, SOCK_DGRAM, 0);
    bool BothFree = bind(Datagram, reinterpret_cast<sockaddr *>(&Address), sizeof Address) == 0;
    closesocket(Datagram);
    closesocket(Stream);
    if (BothFree)
      return ntohs(Address.sin_port);
  }
  // Zero means that 50 attempts found no shared number; SetUp asserts against it.
  return 0;
}

// Turns a host path into the suite's form: "/tmp/r/prog" becomes "Z:\tmp\r\prog".
std::string suitePathOf(const std::string &HostPath) {
  std::string Path = "Z:" + HostPath;
  for (char &C : Path)
    if (C == '/')
      C = '\\';
  return Path;
}

} // namespace

void ServerMachine::SetUp() {
  TempMachineRoot::SetUp();
  // An assertion that failed in the base SetUp returned only from there, so it has to be checked
  // before going on without a root.
  if (HasFatalFailure())
    return;
  WSADATA Data;
  ASSERT_EQ(WSAStartup(0x0101, &Data), 0);
  Port = freePort();
  ASSERT_NE(Port, 0u);
  ::setenv("TAVISK_SERVER_PORT", std::to_string(Port).c_str(), 1);
  // The copied program finds the build's libraries here rather than beside
  // itself.
  ::setenv("LD_LIBRARY_PATH", TAVISK_BIN_DIR, 1);
  // A machine whose area was set up: the server runs only then.
  setSuiteText("ChannelDB", "C:\\Vidmora\\CHANNEL.SDB");

  std::filesystem::path Folder = std::filesystem::path(rootHostPath()) / "prog";
  std::filesystem::create_directories(Folder);
  ProgramHostPath = (Folder / "tvserver").string();
  std::filesystem::copy_file(TVSERVER_PROGRAM, ProgramHostPath,
                             std::filesystem::copy_options::overwrite_existing);
  ProgramSuitePath = suitePathOf(ProgramHostPath);
}

void ServerMachine::TearDown() {
  for (HANDLE Process : Started) {
    // A wait of 0 ms only asks whether the process has ended. A server restarted by another server
    // is not in Started, so the test has to end that one itself.
    if (!ended(Process, 0)) {
      TerminateProcess(Process, 1);
      WaitForSingleObject(Process, 10000);
    }
    CloseHandle(Process);
  }
  Started.clear();
  TempMachineRoot::TearDown();
}

HANDLE ServerMachine::start(const std::string &Arguments, bool NoteMessages) {
  std::string Program = ProgramSuitePath;
  std::string Line = "\"" + ProgramSuitePath + "\"" + (Arguments.empty() ? "" : " " + Arguments);
  if (NoteMessages) {
    // The shell hands its process over to the server (exec), so the handle
    // is the server's; its message boxes go to its standard error.
    Program = "Z:/bin/sh";
    // Appending with 2>> keeps the messages of earlier servers in the same test. Arguments stand
    // outside the single quotes, so the shell splits them into words.
    Line = "sh -c \"exec '" + ProgramHostPath + "' " + Arguments + " 2>>'" + messagesFile() + "'\"";
  }
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Info{};
  if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     nullptr, &Startup, &Info)) {
    ADD_FAILURE() << "cannot start " << Program << ": " << GetLastError();
    return nullptr;
  }
  CloseHandle(Info.hThread);
  // Started owns the handle from here on; callers may wait on it but must not close it.
  Started.push_back(Info.hProcess);
  return Info.hProcess;
}

std::string ServerMachine::messagesFile() const { return rootHostPath() + "/server-messages.txt"; }

std::vector<std::string> ServerMachine::shownMessages() const {
  std::vector<std::string> Texts;
  // If the file does not exist, the loop reads nothing and the result is empty.
  std::ifstream In(messagesFile());
  const std::string Mark = "[message box] ";
  for (std::string Line; std::getline(In, Line);)
    if (Line.rfind(Mark, 0) == 0)
      Texts.push_back(Line.substr(Mark.size()));
  return Texts;
}

bool ServerMachine::ended(HANDLE Process, DWORD Ms) {
  return Process && WaitForSingleObject(Process, Ms) == WAIT_OBJECT_0;
}

std::vector<HWND> ServerMachine::serverWindows() {
  std::vector<HWND> Found;
  EnumWindows(
      [](HWND Window, LPARAM Param) -> BOOL {
        // The window property, not the title or class, marks a server window, so a server running
        // without its dialog template is found too.
        if (GetProp(Window, InstanceKey))
          reinterpret_cast<std::vector<HWND> *>(Param)->push_back(Window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Found));
  return Found;
}

HWND ServerMachine::waitForServerWindow(DWORD Ms) {
  // Waited adds up the sleeps, not the time spent searching, so the real wait can exceed Ms; with
  // Ms 0 there is still one look.
  for (DWORD Waited = 0; Waited <= Ms; Waited += 20) {
    std::vector<HWND> Found = serverWindows();
    if (!Found.empty())
      return Found.front();
    Sleep(20);
  }
  return nullptr;
}

void ServerMachine::setSuiteText(const char *Name, const std::string &Value) {
  // The size counts the terminating null, as REG_SZ data should: "secret" is stored as 7 bytes.
  setValue(HKEY_LOCAL_MACHINE, SuiteKey, Name, REG_SZ, Value.c_str(), DWORD(Value.size() + 1));
}

void ServerMachine::setProgramText(const char *Name, const std::string &Value) {
  setValue(HKEY_LOCAL_MACHINE, std::string(SuiteKey) + "\\" + ProgramName, Name, REG_SZ,
           Value.c_str(), DWORD(Value.size() + 1));
}

void ServerMachine::setProfileNumber(const char *Name, DWORD Value) {
  setValue(HKEY_CURRENT_USER, std::string(SuiteKey) + "\\" + ProgramName + "\\Settings", Name,
           REG_DWORD, &Value, sizeof Value);
}

void ServerMachine::deleteSuiteValue(const char *Name) {
  HKEY Handle = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_ALL_ACCESS, &Handle) != ERROR_SUCCESS)
    return;
  RegDeleteValue(Handle, Name);
  RegCloseKey(Handle);
}

// Posted rather than sent, so the test is not held up while the server asks its quit question;
// wait with ended afterwards.
void ServerMachine::quit(HWND Window) { PostMessage(Window, WM_CLOSE, 0, 0); }

std::optional<std::vector<std::string>> ServerMachine::logFile() const {
  std::ifstream In(ProgramHostPath + ".log", std::ios::binary);
  if (!In)
    return std::nullopt;
  std::vector<std::string> Lines;
  for (std::string Line; std::getline(In, Line);) {
    // Binary mode leaves the CR of each CR LF in place, so it is removed here.
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    Lines.push_back(Line);
  }
  return Lines;
}

std::optional<std::string> ServerMachine::ask(const std::string &Question, DWORD Ms) const {
  SOCKET Socket = socket(AF_INET, SOCK_DGRAM, 0);
  if (Socket == INVALID_SOCKET)
    return std::nullopt;
  DWORD Timeout = Ms;
  setsockopt(Socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&Timeout),
             sizeof Timeout);
  sockaddr_in Server{};
  Server.sin_family = AF_INET;
  Server.sin_port = htons(USHORT(Port));
  Server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(Socket, Question.data(), int(Question.size()), 0,
         reinterpret_cast<const sockaddr *>(&Server), sizeof Server);
  char Answer[512];
  int Length = recv(Socket, Answer, sizeof Answer, 0);
  closesocket(Socket);
  // A timeout lands here as well, while an empty datagram counts as an answer and gives an empty
  // string.
  if (Length < 0)
    return std::nullopt;
  return std::string(Answer, size_t(Length));
}

} // namespace tvserver::test

namespace tvserver::test {

bool ServerMachine::waitForBrowsePort(DWORD Ms) const {
  for (DWORD Waited = 0; Waited <= Ms; Waited += 20) {
    SOCKET Probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(USHORT(Port));
    Address.sin_addr.s_addr = htonl(INADDR_ANY);
    // The bind fails while another socket holds the port, which is taken as the sign that the
    // server has it. The probe is closed at once so that it does not keep the port itself.
    bool Taken = bind(Probe, reinterpret_cast<sockaddr *>(&Address), sizeof Address) != 0;
    closesocket(Probe);
    if (Taken)
      return true;
    Sleep(20);
  }
  return false;
}

} // namespace tvserver::test
