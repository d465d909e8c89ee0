// CServerSocket: the player's one client of the server line protocol. It
// owns the command connection, the index connection of a capsule being
// played and the browse datagram socket, and reports the end of every chain
// of requests to its owner window with the registered message
// "SequenceStateChangePost" (wParam the completion code, lParam its value).
//
// It queues nothing: a window makes itself the owner, starts one operation
// and waits for the completion code with its controls disabled.
#pragma once

#include "roamview/client/server_session.h"
#include "roamview/client/live_socket.h"
#include "roamview/client/transfer_socket.h"

#include "platform/net/net.h"
#include "platform/user/user.h"

#include <memory>
#include <string>
#include <vector>

namespace roamview {

// What the client needs of the program around it: the shared channel list,
// the capsule being played and the profile.
class ServerClientHost {
public:
  virtual ~ServerClientHost() = default;
  virtual CChannelList *channelList() = 0;
  virtual bool playerRunning() = 0;
  virtual int32_t localCapsuleId() = 0;
  virtual void setLocalCapsuleSizes(int64_t Movie, int64_t Index) = 0;
  virtual std::string profileString(const char *Section, const char *Entry, const char *Default) = 0;
  virtual bool writeProfileString(const char *Section, const char *Entry, const char *Value) = 0;
  virtual int profileInt(const char *Section, const char *Entry, int Default) = 0;
  virtual bool writeProfileInt(const char *Section, const char *Entry, int Value) = 0;

  // What a copy shows: its progress (percent), whether the user cancelled
  // it, a text of the player's (with its one argument), and its end. While
  // a copy runs the session may not end.
  virtual void copyProgress(int) {}
  virtual bool copyCancelled() { return false; }
  virtual void showText(int, const std::string &) {}
  virtual void copyFinished(bool /*Download*/, bool /*Ok*/, const std::string & /*BasePath*/) {}
  virtual void setMayEndSession(bool) {}
  // Whether this computer plays MPEG-2 (the live stream's quality follows it).
  virtual bool fullQualityPlayback() { return true; }
  // Where an installer of a newer player is saved (the update dialog's choice).
  virtual std::string installerPath();
};

// The profile section of the channel cache and the value that stops the update offer.
inline constexpr const char *ChannelCacheSection = "Settings\\ChannelData";
inline constexpr const char *UpdateSection = "Settings";
inline constexpr const char *UpdateDeclinedEntry = "TVSERVERVersion";

class CServerSocket : public CSocket, public CServerSession {
public:
  // Own is this program's file version.
  CServerSocket(ServerClientHost &Host, PlayerVersion Own);
  ~CServerSocket() override;

  BOOL Connect(const std::string &Host, const std::string &Password, BOOL FetchChannels, UINT Port);
  void Disconnect();
  BOOL IsConnected() const { return isConnected(); }
  BOOL HasFunction(uint32_t Bits) const { return hasFunction(Bits); }
  void SetOwner(HWND Owner) { m_Owner = Owner; }
  HWND GetOwner() const { return m_Owner; }
  BOOL ShouldOfferUpdate();
  std::string GetServerPlayerVersion() const { return serverPlayerVersion(); }
  const std::string &GetHost() const { return m_Host; }

  BOOL RefreshLists() { return refreshLists(); }
  BOOL LoadChannelCache(const std::string &Suffix);
  BOOL RequestTapeInfo(int32_t CapsuleId);
  BOOL OpenForPlay(int32_t CapsuleId);
  BOOL ReadIndex(uint32_t Count);
  BOOL StopPlay();
  BOOL RequestSizes(int32_t CapsuleId);
  BOOL DeleteCapsule(int32_t CapsuleId, BOOL Whole);
  BOOL RequestReserveList() { return requestReserveList(); }
  BOOL ForwardReservation(const ForwardedReservation &Record) { return forwardReservation(Record); }

  // Copies between the server and this computer (the capsule information of
  // a download is the one RequestTapeInfo loaded last).
  BOOL CopyFromServer(int32_t CapsuleId, const std::string &LocalBase);
  BOOL CopyToServer(int32_t Quality, const std::string &Name, const std::string &LocalBase);
  BOOL CloseTransfer() { return closeTransfer(); }
  BOOL PauseTransfer(BOOL Index) { return pauseTransfer(Index != FALSE); }
  std::string GetTransferLocalPath() const { return transferLocalPath(); }
  CTransferSocket &Transfer() { return *m_Transfer; }
  // Asks the server for its installer and downloads it (completion code
  // 1401: 1 saved, 0 failed and deleted).
  BOOL RequestInstaller() { return requestInstaller(); }

  // The live-TV session on a connection of its own (servers with FunctionLiveTv).
  BOOL StartLive(HWND RequestOwner, int Quality);
  BOOL StopLive(HWND RequestOwner);
  BOOL PauseLive(HWND RequestOwner);
  BOOL ResumeLive(HWND RequestOwner);
  BOOL SelectLiveChannel(HWND RequestOwner, int Index);
  BOOL QueryLiveChannel(HWND RequestOwner, BOOL Ask);
  void SetLiveOwner(HWND Owner) { m_Live->setLiveOwner(Owner); }
  BOOL IsLiveConnected() const { return m_Live->state() != LiveState::Closed; }
  BOOL IsLiveRunning() const { return m_Live->isRunning(); }
  int GetLiveQualityCode() const { return m_Live->qualityCode(); }
  int GetChatUserCount() const { return m_Live->chatUsers(); }
  BOOL SendChat(const std::string &Text) { return m_Live->sendChat(Text); }
  CLiveSocket &Live() { return *m_Live; }

  // The browse question on the broadcast port and the computer names answered.
  BOOL StartBrowse(UINT Port);
  void EndBrowse();
  const std::vector<std::string> &BrowseAnswers() const { return m_BrowseAnswers; }

  int LastSocketError() const { return m_nLastError; }

  void OnReceive(int nErrorCode) override;
  void OnClose(int nErrorCode) override;

protected:
  bool sendLine(const std::string &Line) override;
  void post(int Code, intptr_t Value) override;
  bool connectIndex(uint32_t Port) override;
  void closeIndex() override;
  bool indexOpen() const override;
  size_t receiveIndex(uint8_t *Buffer, size_t Count) override;
  void discardIndex(size_t Count) override;
  CChannelList *channels() override;
  bool playerRunning() const override;
  void sizesRead(int32_t CapsuleId, int64_t Movie, int64_t Index) override;
  void channelsLoaded() override;
  bool downloadOpened(uint32_t MoviePort, uint32_t IndexPort) override;
  void downloadPaused() override;
  int64_t uploadSize() override;
  std::string uploadMemo() override;
  void uploadOpened(uint32_t MoviePort, uint32_t IndexPort) override;
  void uploadRefused(int TextId) override;
  void uploadClosed(bool Kept) override;
  void uploadFailed() override;
  void notify(int Code, intptr_t Value) override;
  void installerAnswered(uint32_t Port, uint64_t Size) override;
  void forwardRefused(const std::string &Line) override;

private:
  class IndexSocket;
  class BrowseSocket;
  bool keepError(bool Ok);
  void closeCommand();
  void takeAnswer(const char *Bytes, size_t Count);

  ServerClientHost &m_HostEnv;
  HWND m_Owner = nullptr;
  std::string m_Host, m_Password;
  int m_nLastError = 0;
  std::unique_ptr<IndexSocket> m_Index;
  std::unique_ptr<BrowseSocket> m_Browse;
  std::vector<std::string> m_BrowseAnswers;
  std::unique_ptr<CTransferSocket> m_Transfer;
  std::unique_ptr<CLiveSocket> m_Live;
  UINT m_Port = 0;
};

// The live quality the profile's "LiveMode" asks for: long play on a
// computer that does not play MPEG-2; otherwise 1 standard, 2 high, any
// other value long play.
int LiveQualityFromProfile(ServerClientHost &Host);

} // namespace roamview
