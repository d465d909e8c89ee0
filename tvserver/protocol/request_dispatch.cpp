// The client connection's request side: one complete request line at a
// time, on the connection's thread. Before login only "Initialize", an
// approved "CInit" and "echo" are answered; after it every line is offered
// to the verbs in table order and the reply ends with ".".
#include "tvserver/protocol/client_socket.h"

#include "common/secret_digest.h"
#include "platform/mfc/mfc.h"
#include "tvserver/app/server_app.h"
#include "tvserver/protocol/logged_in_addresses.h"
#include "tvserver/protocol/protocol_text.h"
#include "tvserver/protocol/server_connections.h"
#include "tvserver/res/resource_ids.h"
#include "tvserver/verbs.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstring>

namespace tvserver {

namespace {

constexpr DWORD ServerClientType = 9;
constexpr const char *DatabaseProperty = "Vidmora 1.0";

constexpr std::string_view LoginVerb = "Initialize";
constexpr std::string_view ApprovedLoginVerb = "CInit";

// The usage line of a verb: its format with the verb's name for %s.
std::string usageLine(const Verb &V) {
  char Text[256];
  std::snprintf(Text, sizeof(Text), V.Usage, V.Name);
  return Text;
}

} // namespace

void CSrvClientSocket::dispatch(const char *Line, size_t Length) {
  logAtLevel(2, requestLogText(std::string_view(Line, std::strlen(Line))));

  if (lineStartsWith(Line, ApprovedLoginVerb))
    m_bCInitApproved = platformSecurityCheck(m_strPeer);
  if ((lineStartsWith(Line, LoginVerb) || m_bCInitApproved) && !m_bLoggedIn) {
    login(Line);
    return;
  }
  if (lineStartsWith(Line, "echo")) {
    echoVerb(Line, Length);
    return;
  }
  if (!m_bLoggedIn)
    return;

  const bool Help = lineStartsWith(Line, "Help");
  for (const Verb &V : verbTable()) {
    if (Help) {
      sendLine(usageLine(V));
      continue;
    }
    size_t NameLength = std::strlen(V.Name);
    if (std::strncmp(Line, V.Name, NameLength) == 0) {
      V.Handler(*this, Line + NameLength);
      break;
    }
  }

  if (lineStartsWith(Line, "Exit")) {
    closeConnection();
    return;
  }
  if (lineStartsWith(Line, "IAA"))
    keepAlive();
  else if (Help)
    sendHelpTail();
  sendLine(".");
}

void CSrvClientSocket::login(const char *Line) {
  std::string Key = readServerKey();
  std::string PeerText;
  UINT PeerPort = 0;
  if (GetPeerName(PeerText, PeerPort)) {
    m_strPeer = PeerText;
    m_nPeerAddress = parseDottedAddress(PeerText);
  }

  bool Accepted = false;
  if (peerIsLocal() || m_bCInitApproved) {
    Accepted = true;
  } else if (!Key.empty() && lineStartsWith(Line, LoginVerb)) {
    // Every login from a remote peer shows the token, also when another
    // connection of the same address is logged in already.
    std::string Token = loginTokenArgument(Line + LoginVerb.size());
    Accepted = Token == tavisk::computeLoginToken(Key, m_nPeerAddress);
  }

  if (Accepted) {
    SetProp(m_hDatabaseClient, DatabaseProperty, reinterpret_cast<HANDLE>(1));
    DWORD Result = KavoDBInitialize(m_hDatabaseClient, ServerClientType);
    if (Result != 0) {
      char Text[48];
      std::snprintf(Text, sizeof(Text), "DB initialize failed.(%lu)", (unsigned long)Result);
      log(Text);
      Accepted = false;
    }
  }
  if (Accepted) {
    if (addLoggedInConnection(m_nPeerAddress) == 1) {
      log(m_strPeer + resourceText(ids::UserLoggedIn));
      userCountUp();
    }
    sendLine("Initialize OK");
    m_bLoggedIn = true;
  } else {
    sendLine("Initialize failed");
  }
  sendLine(".");
}

bool CSrvClientSocket::peerIsLocal() {
  if (m_strPeer == "127.0.0.1")
    return true;
  std::string OwnText;
  UINT OwnPort = 0;
  return GetSockName(OwnText, OwnPort) && OwnText == m_strPeer;
}

void CSrvClientSocket::echoVerb(const char *Line, size_t Length) {
  switch (echoArgument(Line, Length)) {
  case EchoChange::On:
    m_bEcho = true;
    break;
  case EchoChange::Off:
    m_bEcho = false;
    break;
  case EchoChange::Keep:
    break;
  }
  sendLine(m_bEcho ? "ECHO ON" : "ECHO OFF");
}

void CSrvClientSocket::sendHelpTail() {
  sendLine("echo {on|off}");
  sendLine("Exit");
}

void CSrvClientSocket::keepAlive() {
  m_nLastKeepAlive = currentTimeSeconds();
  if (!m_bFirstKeepAlivePending)
    return;
  m_bFirstKeepAlivePending = false;
  startIdleCheck();
}

} // namespace tvserver
