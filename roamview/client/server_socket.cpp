/*
 * Gives the session real sockets and the player's surroundings. Received command bytes go through
 * takeBytes() into the session, which answers by calling the hooks implemented here: they send
 * lines, open the index connection, drive the transfer socket, and reach the host or the owner
 * window. The public BOOL methods mostly check the connection and forward to the session's
 * requests. A non-empty m_Host marks a connection as present, so a path that ends one must clear
 * it, or the next Connect() to that host returns at once. Browsing for servers shares the
 * session's state and is possible only while not connected.
 */
#include "roamview/client/server_socket.h"

#include "common/netline/net_settings.h"
#include "common/secret_digest.h"
#include "roamview/app/player_messages.h"
#include "roamview/client/channel_list.h"
#include "roamview/store/tape_file.h"

#include "platform/kernel/kernel.h"

#include <algorithm>
#include <cstdio>

namespace roamview {
namespace {

// What the client reads of the command connection per notification.
constexpr int ReadChunk = 255;
// The longest an index read waits for its bytes.
constexpr DWORD IndexReadLimitMs = 3000;

// The index is written as eight hex digits, so entry 10 of "CHInfo" has the key "CHInfo0000000a".
// Reading and writing the cache both build their keys here and must stay in step.
std::string cacheKey(const char *Kind, int Index) {
  char Key[32];
  std::snprintf(Key, sizeof(Key), "%s%08x", Kind, unsigned(Index));
  return Key;
}

} // namespace

// The index connection of a capsule being played: a blocking socket whose
// reads give up once the index read's time limit has passed.
class CServerSocket::IndexSocket : public CSocket {
public:
  // The interval in milliseconds at which a waiting blocking call is woken, so that
  // OnMessagePending() can check the deadline even when no bytes arrive.
  IndexSocket() { m_nTimeOut = 20; }
  // Reads Count bytes into Buffer (null: dropped) until all arrived, the
  // peer closed or the deadline passed; returns how many arrived.
  size_t readUntil(uint8_t *Buffer, size_t Count, DWORD Deadline) {
    m_Deadline = Deadline;
    size_t Got = 0;
    uint8_t Scratch[4096];
    while (Got < Count && !expired()) {
      uint8_t *Into = Buffer ? Buffer + Got : Scratch;
      // With a buffer the whole remainder is asked for; without one each read is capped by
      // Scratch. Dropping 10000 bytes takes reads of at most 4096, 4096 and 1808 if each is
      // filled.
      const int Want = int(std::min(Count - Got, Buffer ? Count - Got : sizeof(Scratch)));
      const int R = Receive(Into, Want);
      if (R <= 0)
        break;
      Got += size_t(R);
    }
    return Got;
  }

protected:
  // Cancelling makes the pending Receive() fail, which ends the loop in readUntil() with the bytes
  // counted so far. FALSE keeps idle processing from running inside the wait.
  BOOL OnMessagePending() override {
    if (expired())
      CancelBlockingCall();
    return FALSE;
  }

private:
  // The signed difference survives the wrap of the tick counter: at tick 0xFFFFFFF0 with deadline
  // 0x00000010 it is -32, so not yet expired, where a plain comparison would say it was.
  bool expired() const { return int32_t(GetTickCount() - m_Deadline) >= 0; }
  DWORD m_Deadline = 0;
};

// The datagram socket of a browse: every datagram is one answer.
class CServerSocket::BrowseSocket : public CAsyncSocket {
public:
  explicit BrowseSocket(CServerSocket &Owner) : m_Owner(Owner) {}
  void OnReceive(int) override {
    char Bytes[ReadChunk];
    // One read takes one datagram. One longer than the buffer makes Receive() fail on Windows and
    // is dropped whole, not cut.
    const int R = Receive(Bytes, sizeof(Bytes));
    if (R > 0)
      m_Owner.takeAnswer(Bytes, size_t(R));
  }

private:
  CServerSocket &m_Owner;
};

CServerSocket::CServerSocket(ServerClientHost &Host, PlayerVersion Own)
    : CServerSession(Own), m_HostEnv(Host), m_Transfer(std::make_unique<CTransferSocket>(*this, Host)),
      m_Live(std::make_unique<CLiveSocket>(Host.fullQualityPlayback())) {}

// The transfer socket holds a reference to this object, so it is released here while the other
// members still exist.
CServerSocket::~CServerSocket() {
  m_Live.reset();
  m_Transfer.reset();
  m_Browse.reset();
  m_Index.reset();
}

// Must wrap the failing call directly: a later socket call, such as the Close() in a cleanup path,
// could replace the thread's error code. Success stores 0.
bool CServerSocket::keepError(bool Ok) {
  m_nLastError = Ok ? 0 : CAsyncSocket::GetLastError();
  return Ok;
}

// TRUE means that the login line was sent or that this host is already connected, not that the
// server accepted the password. The login reply arrives later through OnReceive().
BOOL CServerSocket::Connect(const std::string &Host, const std::string &Password, BOOL FetchChannels,
                            UINT Port) {
  const ServerAction Before = action();
  setAction(ServerAction::Connecting);
  if (!m_Host.empty() && Host == m_Host) {
    setAction(Before);
    return TRUE;
  }
  if (isConnected())
    Disconnect();
  // Set again because Disconnect() resets the session on the way.
  setAction(ServerAction::Connecting);
  setFetchChannels(FetchChannels != FALSE);
  m_Host = Host;
  // Kept beyond the login because StartLive() passes it on to the live socket.
  m_Password = Password;
  m_Port = Port;
  if (!keepError(Create() != FALSE)) {
    m_Host.clear();
    setAction(ServerAction::None);
    return FALSE;
  }
  if (!keepError(CSocket::Connect(Host.c_str(), Port) != FALSE)) {
    m_Host.clear();
    closeCommand();
    return FALSE;
  }
  // From here isConnected() is true, although the login has not been answered yet.
  setState(ServerState::Idle);
  // The token binds the password to this end's address as the server sees it.
  sockaddr_in Own{};
  int Length = sizeof(Own);
  uint32_t Address = 0;
  if (GetSockName(reinterpret_cast<SOCKADDR *>(&Own), &Length))
    Address = ntohl(Own.sin_addr.s_addr);
  const std::string Token = tavisk::computeLoginToken(tavisk::deriveServerKey(Password), Address);
  if (!keepError(sendLogin(Token))) {
    m_Host.clear();
    closeCommand();
    return FALSE;
  }
  return TRUE;
}

// Leaves m_Host alone; callers clear it themselves.
void CServerSocket::closeCommand() {
  resetConnection();
  if (m_hSocket != INVALID_SOCKET)
    Close();
}

// The close request for the played capsule has to go out while the command socket is still open
// and before the reset forgets the play handle.
void CServerSocket::Disconnect() {
  m_Live->Shut();
  if (indexOpen()) {
    sendLine(netline::closeTape(playHandle()));
    closeIndex();
  }
  closeCommand();
  m_Host.clear();
  m_Password.clear();
}

BOOL CServerSocket::ShouldOfferUpdate() {
  // Whoever declined the offer stored the version offered: no offer again.
  if (m_HostEnv.profileString(UpdateSection, UpdateDeclinedEntry, "0.0.0.0") != "0.0.0.0")
    return FALSE;
  // Reached only when no declined version is stored; taking the offer clears it, so a second call
  // returns FALSE.
  return takeNewerPlayerOffer();
}

// Fills only an empty list from the cache, then asks the server for the current one. The result
// tells whether that request was sent; FALSE can still mean the cached channels were loaded.
BOOL CServerSocket::LoadChannelCache(const std::string &Suffix) {
  std::string Section = ChannelCacheSection;
  if (!Suffix.empty())
    Section += "\\" + Suffix;
  CChannelList *List = m_HostEnv.channelList();
  if (List && List->Count() == 0) {
    const int Count = std::max(0, m_HostEnv.profileInt(Section.c_str(), "Valid", 0));
    for (int I = 0; I < Count; ++I)
      List->AddEntry(m_HostEnv.profileString(Section.c_str(), cacheKey("CHInfo", I).c_str(), ""),
                     m_HostEnv.profileString(Section.c_str(), cacheKey("CHCaption", I).c_str(), ""));
  }
  if (!isConnected() || state() != ServerState::Idle)
    return FALSE;
  return requestChannels();
}

void CServerSocket::channelsLoaded() {
  CChannelList *List = m_HostEnv.channelList();
  // The count bounds what is read back: after a list shrinks from 40 to 30 channels, old entries
  // 30 to 39 may remain but are not loaded.
  if (!List || !m_HostEnv.writeProfileInt(ChannelCacheSection, "Valid", List->Count()))
    return;
  for (int I = 0; I < List->Count(); ++I) {
    m_HostEnv.writeProfileString(ChannelCacheSection, cacheKey("CHCaption", I).c_str(), List->Caption(I).c_str());
    m_HostEnv.writeProfileString(ChannelCacheSection, cacheKey("CHInfo", I).c_str(), List->InfoText(I).c_str());
  }
}

BOOL CServerSocket::RequestTapeInfo(int32_t CapsuleId) {
  return isConnected() && requestTapeInfo(CapsuleId);
}

BOOL CServerSocket::OpenForPlay(int32_t CapsuleId) { return isConnected() && openForPlay(CapsuleId); }

BOOL CServerSocket::ReadIndex(uint32_t Count) {
  // Refused while an open for playback is still running, since its chain of requests has not
  // ended.
  return isConnected() && action() != ServerAction::OpenForPlay && readIndex(Count);
}

BOOL CServerSocket::StopPlay() { return isConnected() && stopPlay(); }

BOOL CServerSocket::RequestSizes(int32_t CapsuleId) {
  // Id 0 stands for the host's local capsule.
  return requestSizes(CapsuleId ? CapsuleId : m_HostEnv.localCapsuleId());
}

BOOL CServerSocket::DeleteCapsule(int32_t CapsuleId, BOOL Whole) {
  return isConnected() && deleteCapsule(CapsuleId, Whole != FALSE);
}

bool CServerSocket::sendLine(const std::string &Line) {
  if (m_hSocket == INVALID_SOCKET)
    return keepError(false);
  // A partial send counts as a failure; the rest of the line is not sent again.
  return keepError(Send(Line.data(), int(Line.size())) == int(Line.size()));
}

// Queued, so the session goes on before the owner handles the code; notify() waits for the owner
// instead. Without an owner window both drop the code.
void CServerSocket::post(int Code, intptr_t Value) {
  if (m_Owner)
    PostMessage(m_Owner, PlayerMessageId(MsgSequenceStateChange), WPARAM(Code), LPARAM(Value));
}

void CServerSocket::OnReceive(int) {
  char Bytes[ReadChunk];
  // The CAsyncSocket version returns at once, where CSocket's would wait for data. Bytes beyond
  // the chunk cause another notification.
  const int R = CAsyncSocket::Receive(Bytes, sizeof(Bytes));
  if (R > 0)
    takeBytes(Bytes, size_t(R));
}

void CServerSocket::OnClose(int) {
  // What the server sent before it closed is still handled.
  char Bytes[ReadChunk];
  int R;
  // The handle is tested on each round because handling a reply may close the socket.
  while (m_hSocket != INVALID_SOCKET && (R = CAsyncSocket::Receive(Bytes, sizeof(Bytes))) > 0)
    takeBytes(Bytes, size_t(R));
  // Comes before closeCommand(), whose reset forgets the request and action that were in flight.
  connectionLost();
  m_Live->Shut();
  closeIndex();
  closeCommand();
  m_Host.clear();
}

bool CServerSocket::connectIndex(uint32_t Port) {
  m_Index = std::make_unique<IndexSocket>();
  if (keepError(m_Index->Create() != FALSE) && keepError(m_Index->Connect(m_Host.c_str(), Port) != FALSE))
    return true;
  // indexOpen() goes by the pointer alone, so a socket that failed to connect must not stay.
  m_Index.reset();
  return false;
}

void CServerSocket::closeIndex() { m_Index.reset(); }

bool CServerSocket::indexOpen() const { return m_Index != nullptr; }

size_t CServerSocket::receiveIndex(uint8_t *Buffer, size_t Count) {
  if (!m_Index)
    return 0;
  // Each call gets a fresh deadline, so a read followed by a discard can wait for the limit twice.
  return m_Index->readUntil(Buffer, Count, GetTickCount() + netTime(IndexReadLimitMs));
}

void CServerSocket::discardIndex(size_t Count) {
  if (m_Index)
    m_Index->readUntil(nullptr, Count, GetTickCount() + netTime(IndexReadLimitMs));
}

CChannelList *CServerSocket::channels() { return m_HostEnv.channelList(); }

bool CServerSocket::playerRunning() const { return m_HostEnv.playerRunning(); }

void CServerSocket::sizesRead(int32_t, int64_t Movie, int64_t Index) {
  m_HostEnv.setLocalCapsuleSizes(Movie, Index);
}

BOOL CServerSocket::CopyFromServer(int32_t CapsuleId, const std::string &LocalBase) {
  return isConnected() && copyFromServer(CapsuleId, LocalBase);
}

BOOL CServerSocket::CopyToServer(int32_t Quality, const std::string &Name, const std::string &LocalBase) {
  return isConnected() && copyToServer(Quality, Name, LocalBase);
}

bool CServerSocket::downloadOpened(uint32_t MoviePort, uint32_t IndexPort) {
  const std::string &Base = transferLocalPath();
  if (m_Transfer->StartDownload(MoviePort, IndexPort, capsuleInfo(), m_Host, Base))
    return true;
  // The text shows the path without its last five characters; a path of five or fewer gives an
  // empty text.
  m_HostEnv.showText(62107, Base.substr(0, Base.size() >= 5 ? Base.size() - 5 : 0));
  m_Transfer->AbortDownload();
  return false;
}

void CServerSocket::downloadPaused() { m_Transfer->AbortDownload(); }

int64_t CServerSocket::uploadSize() { return LocalCapsuleBytes(transferLocalPath()); }

std::string CServerSocket::uploadMemo() {
  std::unique_ptr<TapeFileInfo> Record;
  // An unreadable record gives an empty memo, which the session can't tell from a capsule without
  // one.
  if (ReadTapeFile(transferLocalPath() + RecordSuffix, Record) != 0)
    return {};
  return Record->Memo;
}

void CServerSocket::uploadOpened(uint32_t MoviePort, uint32_t IndexPort) {
  m_Transfer->StartUpload(MoviePort, IndexPort, m_Host, transferLocalPath());
}

void CServerSocket::uploadRefused(int TextId) { m_HostEnv.showText(TextId, {}); }

// Text 271 names the server's reply.
void CServerSocket::forwardRefused(const std::string &Line) { m_HostEnv.showText(271, Line); }

void CServerSocket::uploadClosed(bool Kept) { m_HostEnv.copyFinished(false, Kept, transferLocalPath()); }

void CServerSocket::uploadFailed() { m_Transfer->AbortUpload(); }

std::string ServerClientHost::installerPath() {
  char Folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, Folder)))
    return {};
  return std::string(Folder) + "\\Installer.exe";
}

void CServerSocket::installerAnswered(uint32_t Port, uint64_t Size) {
  const std::string Path = m_HostEnv.installerPath();
  auto Done = [this](bool Whole) { post(DoneDownloadBegins, Whole ? 1 : 0); };
  if (!Path.empty() && m_Transfer->StartInstaller(Port, Size, m_Host, Path, Done))
    return;
  // An empty path or a failed start still posts the completion code, with 0, so the owner gets an
  // answer.
  m_Transfer->AbortDownload();
  post(DoneDownloadBegins, 0);
}

void CServerSocket::notify(int Code, intptr_t Value) {
  if (m_Owner)
    SendMessage(m_Owner, PlayerMessageId(MsgSequenceStateChange), WPARAM(Code), LPARAM(Value));
}

BOOL CServerSocket::StartLive(HWND RequestOwner, int Quality) {
  if (!isConnected() || !hasFunction(FunctionLiveTv))
    return FALSE;
  return m_Live->Start(RequestOwner, Quality, m_Host, m_Password, m_Port);
}

BOOL CServerSocket::StopLive(HWND RequestOwner) {
  // Stopping detaches the live owner first; pausing and resuming leave it in place.
  m_Live->setLiveOwner(nullptr);
  m_Live->setRequestOwner(RequestOwner);
  return m_Live->stopLive();
}

BOOL CServerSocket::PauseLive(HWND RequestOwner) {
  m_Live->setRequestOwner(RequestOwner);
  return m_Live->pauseLive();
}

BOOL CServerSocket::ResumeLive(HWND RequestOwner) {
  m_Live->setRequestOwner(RequestOwner);
  return m_Live->resumeLive();
}

BOOL CServerSocket::SelectLiveChannel(HWND RequestOwner, int Index) {
  CChannelList *List = m_HostEnv.channelList();
  // Index is a position in the channel list; the live socket is given that entry's info text, not
  // the number.
  if (!List || Index < 0 || Index >= List->Count())
    return FALSE;
  m_Live->setRequestOwner(RequestOwner);
  return m_Live->selectChannel(List->InfoText(Index));
}

BOOL CServerSocket::QueryLiveChannel(HWND RequestOwner, BOOL Ask) {
  m_Live->setRequestOwner(RequestOwner);
  return m_Live->queryChannel(Ask != FALSE);
}

int LiveQualityFromProfile(ServerClientHost &Host) {
  // Without full quality playback the setting is not read. Otherwise a missing setting counts as
  // 1, Standard, and a value other than 1 or 2 gives LongPlay.
  if (!Host.fullQualityPlayback())
    return CLiveSession::LongPlay;
  switch (Host.profileInt("Settings", "LiveMode", 1)) {
  case 1:
    return CLiveSession::Standard;
  case 2:
    return CLiveSession::High;
  default:
    return CLiveSession::LongPlay;
  }
}

BOOL CServerSocket::StartBrowse(UINT Port) {
  // A browse takes over the session's state, which would hide a live connection. A browse already
  // running does not count as connected and is restarted.
  if (isConnected())
    return FALSE;
  m_BrowseAnswers.clear();
  setState(ServerState::Browsing);
  m_Browse = std::make_unique<BrowseSocket>(*this);
  const BOOL On = TRUE;
  std::string Question(NetDiscoveryQuestion);
  // The terminating zero is part of the datagram, so one byte more than the text is sent.
  Question += '\0';
  // SendTo() without an address broadcasts, which the socket refuses unless SO_BROADCAST was set
  // before.
  if (keepError(m_Browse->Create(0, SOCK_DGRAM) != FALSE) &&
      keepError(m_Browse->SetSockOpt(SO_BROADCAST, &On, sizeof(On)) != FALSE) &&
      keepError(m_Browse->SendTo(Question.data(), int(Question.size()), Port) == int(Question.size())))
    return TRUE;
  EndBrowse();
  return FALSE;
}

void CServerSocket::EndBrowse() {
  m_Browse.reset();
  // A connection may have been made since the browse began; its state must not be overwritten. The
  // answers collected stay available.
  if (state() == ServerState::Browsing)
    setState(ServerState::Closed);
}

void CServerSocket::takeAnswer(const char *Bytes, size_t Count) {
  std::string_view Answer(Bytes, Count);
  if (Answer.substr(0, NetDiscoveryAnswerPrefix.size()) != NetDiscoveryAnswerPrefix)
    return;
  Answer.remove_prefix(NetDiscoveryAnswerPrefix.size());
  // The prefix must be followed by a space, so a longer word that merely starts with it is
  // rejected.
  if (Answer.empty() || Answer.front() != ' ')
    return;
  std::string Name(Answer.substr(1));
  // A name ends at its zero byte if the answer carries one.
  Name.resize(std::min(Name.size(), Name.find('\0')));
  // Names are kept in order of arrival, repeated and empty ones included.
  m_BrowseAnswers.push_back(std::move(Name));
}

} // namespace roamview
