#include "tvserver/catalogue/installer_sender.h"

#include "platform/kernel/kernel.h"
#include "platform/net/async_socket.h"
#include "tvserver/app/server_app.h"
#include "tvserver/catalogue/catalogue_util.h"
#include "tvserver/connection.h"
#include "tvserver/transfer/data_ports.h"
#include "tvserver/verbs.h"

#include <vector>

namespace tvserver {

// The listening socket itself; its accept notification sends the file
// through the accepted data socket, on the connection's thread.
class CSrvFileSendSocket : public CSocket {
public:
  explicit CSrvFileSendSocket(Connection &C) : m_Conn(C) {}
  ~CSrvFileSendSocket() override {
    closeFile();
    m_Data.Close();
    Close();
  }

  bool listenFor(HANDLE File) {
    m_hFile = File;
    if (!Create(0) || !Listen(1))
      return false;
    std::string Address;
    return GetSockName(Address, m_nPort) != FALSE;
  }
  unsigned port() const { return m_nPort; }

protected:
  void OnAccept(int) override {
    sockaddr_in From{};
    int FromLength = sizeof From;
    if (!Accept(m_Data, reinterpret_cast<SOCKADDR *>(&From), &FromLength))
      return;
    if (!m_Conn.ownsDataPeer(ntohl(From.sin_addr.s_addr))) {
      m_Conn.log(refusedDataPeerText(From));
      m_Data.Close();
      return; // still listening for the peer's own connection
    }
    sendFile();
    closeFile();
    Close();
  }

private:
  static constexpr DWORD BlockSize = 32768;

  void sendFile() {
    std::vector<char> Block(BlockSize);
    while (true) {
      DWORD Read = 0;
      if (!ReadFile(m_hFile, Block.data(), BlockSize, &Read, nullptr) || Read == 0)
        return;
      // The blocking send hands the whole block over or fails; a failed
      // block is given up and the next one tried, as the client counts the
      // bytes from the size it was told.
      m_Data.Send(Block.data(), int(Read));
    }
  }
  void closeFile() {
    if (m_hFile != INVALID_HANDLE_VALUE)
      CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
  }

  Connection &m_Conn;
  UINT m_nPort = 0;
  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  CSocket m_Data;
};

InstallerState::InstallerState() = default;
InstallerState::~InstallerState() = default;

bool InstallerState::offer(Connection &C, const std::string &FilePath, unsigned *Port) {
  Sender.reset();
  HANDLE File = CreateFile(FilePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  auto Listener = std::make_unique<CSrvFileSendSocket>(C);
  if (!Listener->listenFor(File))
    return false; // the listener's destructor closes the file
  *Port = Listener->port();
  Sender = std::move(Listener);
  return true;
}

namespace {

constexpr const char *InstallerPathValue = "NimbelInstallerPath";

// The registered installer path; false when unset, unreadable or longer
// than a path may be.
bool installerPath(std::string *Path) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SuiteKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return false;
  char Buffer[MAX_PATH] = {};
  DWORD Size = sizeof Buffer;
  DWORD Type = 0;
  LONG Read = RegQueryValueEx(Key, InstallerPathValue, nullptr, &Type, reinterpret_cast<BYTE *>(Buffer), &Size);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ) || Size == 0)
    return false;
  Buffer[MAX_PATH - 1] = '\0';
  *Path = Buffer;
  return !Path->empty();
}

} // namespace

void verbGetNimbelInstaller(Connection &C, const char *) {
  std::string Path;
  if (!installerPath(&Path)) {
    C.sendLine("NoInstaller");
    return;
  }
  WIN32_FIND_DATA Found{};
  HANDLE Search = FindFirstFile(Path.c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) {
    C.sendLine("NoInstaller");
    return;
  }
  FindClose(Search);
  unsigned Port = 0;
  if (!C.installer().offer(C, Path, &Port)) {
    C.sendLine("NoInstaller");
    return;
  }
  sendFormat(C, "Installer %d %d", int(Port), int(Found.nFileSizeLow));
}

} // namespace tvserver
