// The list of network servers the server pane shows.
#include "shelfview/lib/tape_api.h"

#include "shelfview/lib/explorer_text.h"

#include "platform/mfc/mfc.h"
#include "platform/net/net.h"

#include <cstring>

#include <strings.h>

namespace shelfview {

namespace {

constexpr UINT TooLongNameText = 814, TooLongPasswordText = 857;

// Host names are compared without regard to case, and a null B matches nothing.
bool sameName(const std::string &A, const char *B) { return B && strcasecmp(A.c_str(), B) == 0; }

} // namespace

// Fills Servers in two passes: connected servers with their nonzero numbers, then discovered ones
// with number 0. Positions handed to the other methods index this list, so a rebuild can make
// earlier ones stale.
int CTapeApi::RebuildServerList() {
  Servers.clear();
  uint16_t Number = 0;
  if (Db.FirstServer(m_hWnd, &Number) == 0) {
    while (Number != 0) {
      ServerInfo *Info = nullptr;
      if (Db.GetServerInfo(m_hWnd, Number, &Info) == 0 && Info) {
        Servers.push_back({Info->HostName, Number});
        Db.FreeServer(m_hWnd, Info);
      }
      const uint16_t Previous = Number;
      // Cleared before the call so that a successful answer that leaves it untouched ends the loop
      // instead of repeating the same server.
      Number = 0;
      if (Db.NextServer(m_hWnd, &Number, Previous) != 0)
        break;
    }
  }
  // Without an answer to the discovery the connected servers are all there
  // is to show.
  KavoServerNameList *Found = nullptr;
  if (Db.BrowseServer(m_hWnd, &Found) != 0 || !Found)
    return int(Servers.size());
  char Own[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD OwnSize = sizeof Own;
  GetComputerName(Own, &OwnSize);
  // Taken before the loop below appends, so discovered names are compared only with the connected
  // servers of the first pass.
  const size_t Connected = Servers.size();
  for (const KavoServerNameNode *Node = Found->Head; Node; Node = Node->Next) {
    if (!Node->Name || sameName(Own, Node->Name))
      continue;
    bool Listed = false;
    for (size_t I = 0; I < Connected && !Listed; ++I)
      Listed = sameName(Servers[I].Name, Node->Name);
    if (!Listed)
      Servers.push_back({Node->Name, 0});
  }
  return int(Servers.size());
}

bool CTapeApi::GetServerNameAt(int Position, std::string &Name) const {
  if (Position < 0 || Position >= int(Servers.size())) {
    Name.clear();
    return false;
  }
  Name = Servers[size_t(Position)].Name;
  return true;
}

bool CTapeApi::IsServerConnectedAt(int Position) const {
  return Position >= 0 && Position < int(Servers.size()) && Servers[size_t(Position)].Number != 0;
}

// Builds the list only when it is empty; otherwise it counts the numbers as ConnectServer and
// DisconnectServer last left them.
int CTapeApi::CountConnectedServers() {
  if (Servers.empty())
    RebuildServerList();
  int Count = 0;
  for (int I = 0; I < int(Servers.size()); ++I)
    if (IsServerConnectedAt(I))
      ++Count;
  return Count;
}

std::string CTapeApi::GetServerName(DWORD ServerNumber) {
  ServerInfo *Info = nullptr;
  if (Db.GetServerInfo(m_hWnd, ServerNumber, &Info) != 0 || !Info)
    return {};
  // Copied into a string of its own because the record is freed on the next line.
  std::string Name = Info->HostName;
  Db.FreeServer(m_hWnd, Info);
  return Name;
}

std::string CTapeApi::GetServerNameOfCabinet(DWORD CabinetID) {
  CabinetEntry Cabinet;
  // Server number 0 marks a cabinet without a known server, as LoadCabinetEntry sets it, and
  // yields an empty name like an unknown cabinet does.
  if (FindCabinet(CabinetID, Cabinet) < 0 || Cabinet.ServerNumber == 0)
    return {};
  return GetServerName(Cabinet.ServerNumber);
}

} // namespace shelfview

namespace shelfview {

// Without Remember the stored entry is removed, and Password and AutoConnect play no part. With it
// the entry is written from all three values.
bool CTapeApi::UpdateRegServer(const std::string &Host, const std::string &Password, bool Remember,
                               bool AutoConnect) {
  CWaitCursor Wait;
  if (!Remember) {
    if (const DWORD Result = Db.RemoveRegServer(m_hWnd, Host.c_str())) {
      ShowDatabaseError(int32_t(Result), Host.c_str(), nullptr);
      return false;
    }
    return true;
  }
  // Zero-filled, and a text as long as its field is refused below, so at least one zero byte
  // remains after each copied text.
  RegServerInfo Entry{};
  // The entry's fields hold 32 and 34 characters: a longer text would be
  // stored cut (another host, another password) or run past its field.
  if (Host.size() >= sizeof Entry.HostName || Password.size() >= sizeof Entry.Password) {
    // If both texts are too long, only the message about the name is shown.
    AfxMessageBox(resText(Host.size() >= sizeof Entry.HostName ? TooLongNameText : TooLongPasswordText).c_str(),
                  MB_OK | MB_ICONEXCLAMATION, 0);
    return false;
  }
  std::memcpy(Entry.HostName, Host.data(), Host.size());
  std::memcpy(Entry.Password, Password.data(), Password.size());
  Entry.AutoConnect = AutoConnect ? 1 : 0;
  if (const DWORD Result = Db.UpdateRegServer(m_hWnd, &Entry)) {
    ShowDatabaseError(int32_t(Result), Host.c_str(), nullptr);
    return false;
  }
  return true;
}

// Both outputs are reset first, so a false result never leaves a caller's old password in place.
// Only hosts already in Servers are looked up, and the list is not built here.
bool CTapeApi::GetRegisteredServer(const std::string &Host, std::string &Password, bool &AutoConnect) {
  Password.clear();
  AutoConnect = false;
  bool Listed = false;
  for (const ServerEntry &Entry : Servers)
    Listed = Listed || sameName(Entry.Name, Host.c_str());
  RegServerInfo *Registered = nullptr;
  if (!Listed || Db.GetRegServerInfo(m_hWnd, Host.c_str(), &Registered) != 0 || !Registered)
    return false;
  // The entry's texts are terminated inside their fields only when the
  // database wrote them so; read no further than the field.
  Password.assign(Registered->Password, strnlen(Registered->Password, sizeof Registered->Password));
  AutoConnect = Registered->AutoConnect != 0;
  Db.FreeRegServer(m_hWnd, Registered);
  return true;
}

bool CTapeApi::ConnectServer(const std::string &Host, const std::string &Password) {
  CWaitCursor Wait;
  uint16_t Number = 0;
  if (const DWORD Result = Db.ConnectServer(m_hWnd, &Number, Host.c_str(), Password.c_str())) {
    ShowDatabaseError(int32_t(Result), Host.c_str(), nullptr);
    return false;
  }
  // Storing the number in the existing entry is what makes IsServerConnectedAt report it
  // connected, and it keeps the positions unchanged. A host not yet listed is appended at the end.
  for (ServerEntry &Entry : Servers)
    if (sameName(Entry.Name, Host.c_str())) {
      Entry.Number = Number;
      return true;
    }
  Servers.push_back({Host, Number});
  return true;
}

// Value is a position in Servers when ByPosition is set, otherwise a server number. A position out
// of range or not connected is refused before anything changes.
bool CTapeApi::DisconnectServer(DWORD Value, bool ByPosition) {
  DWORD Number = Value;
  if (ByPosition) {
    if (!IsServerConnectedAt(int(Value)))
      return false;
    // A copy, so that zeroing the list entries below does not lose the number the database calls
    // still need.
    Number = Servers[Value].Number;
  }
  // The list no longer shows it connected, whichever way it was named.
  for (ServerEntry &Entry : Servers)
    if (Entry.Number == Number)
      Entry.Number = 0;
  // The host name, which is the key of the registered entry, is looked up from the number before
  // the disconnect. Automatic connection is then switched off; a failure in these steps does not
  // stop the disconnect.
  ServerInfo *Info = nullptr;
  if (Db.GetServerInfo(m_hWnd, Number, &Info) == 0 && Info) {
    RegServerInfo *Registered = nullptr;
    if (Db.GetRegServerInfo(m_hWnd, Info->HostName, &Registered) == 0 && Registered) {
      if (Registered->AutoConnect) {
        // The stored password is the server key, which registers as itself.
        RegServerInfo Entry = *Registered;
        // Only this flag changes; the copy carries the other fields back as they were stored.
        Entry.AutoConnect = 0;
        Db.UpdateRegServer(m_hWnd, &Entry);
      }
      Db.FreeRegServer(m_hWnd, Registered);
    }
    Db.FreeServer(m_hWnd, Info);
  }
  if (const DWORD Result = Db.DisconnectServer(m_hWnd, Number)) {
    ShowDatabaseError(int32_t(Result), nullptr, nullptr);
    return false;
  }
  return true;
}

// The first entry with this name decides. One that is listed but not connected gives false,
// because the call by position refuses it.
bool CTapeApi::DisconnectServerByName(const std::string &Host) {
  if (Servers.empty())
    RebuildServerList();
  for (size_t I = 0; I < Servers.size(); ++I)
    if (sameName(Servers[I].Name, Host.c_str()))
      return DisconnectServer(DWORD(I), true);
  return false;
}

} // namespace shelfview
