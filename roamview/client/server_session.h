// The player's side of the server line protocol without its sockets: the
// request in flight, the user action a chain of requests belongs to, the
// reply lines as they stream in and what the replies carry. Whoever owns the
// command connection hands the received bytes in and carries out what the
// session asks for through the hooks at the end of the class (send a line,
// post a completion code, read from the index connection).
//
// Kept apart from the socket so that the reply handling can be driven byte
// by byte by tests and a fuzz target: every input is outside input here.
#pragma once

#include "common/netline/command_line.h"
#include "common/netline/line_assembler.h"
#include "vaultdb/kavo_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roamview {

class CChannelList;

// The request in flight.
enum class ServerState : int {
  Closed = 0,
  CreateTape = 1,
  Delete = 2,
  TapeInfoError = 3,
  Idle = 4,
  Login = 5,
  PlayerVersion = 6,
  Function = 7,
  Installer = 8,
  LibList = 9,
  TapeList = 10,
  TapeInfo = 11,
  Memo = 12,
  SetMemo = 13,
  ReadOpen = 14,
  WriteOpen = 15,
  IndexRead = 16,
  PauseIndex = 18,
  CloseTape = 19,
  WriteClose = 20,
  PauseMovie = 22,
  Channels = 23,
  ReserveList = 25,
  Forwarding = 27,
  MediaInfo = 28,
  MovieSize = 29,
  IndexSize = 30,
  Browsing = 31,
};

// The user action the current chain of requests belongs to.
enum class ServerAction : int {
  None = 0,
  Connecting = 1,
  Refreshing = 2,
  TapeInfo = 3,
  OpenForPlay = 4,
  IndexRead = 7,
  StopPlay = 8,
  CloseCopy = 9,
  Delete = 10,
  CopyToServer = 11,
  CopyFromServer = 12,
};

// Completion codes posted to the owner window (wParam of the registered
// message "SequenceStateChangePost").
enum ServerCompletion : int {
  DoneLists = 1001,
  DoneTapeInfo = 1002,
  DoneIndexRead = 1003,
  DoneOpenForPlay = 1004,
  DoneSizes = 1005,
  DoneReserveList = 1100,
  DoneForward = 1102,
  DoneDelete = 1200,
  DoneUploadBegins = 1400,
  DoneDownloadBegins = 1401,
  DoneConnectionLost = 2001,
};

// The feature bits of the server's "Function" reply that the player tests.
enum ServerFunction : uint32_t {
  FunctionListMarkedN = 0x01,
  FunctionListRecording = 0x02,
  FunctionForwardTimer = 0x04,
  FunctionCopyFromServer = 0x08,
  FunctionCopyToServer = 0x10,
  FunctionLiveTv = 0x20,
};

// A capsule's information as GetTapeInfo and GetMemo deliver it.
struct ServerCapsuleInfo {
  static constexpr size_t MaxName = 255;
  static constexpr size_t MaxMemo = 4095;
  int32_t Id = 0;
  std::string Name;
  KavoDateParts RecordDate{};
  int64_t MovieSize = 0, IndexSize = 0;
  int32_t Length = 0, Quality = 0;
  uint16_t SourceNumber = 0;
  std::string SourceText;
  int64_t AssignedMovieSize = 0, AssignedIndexSize = 0;
  std::string Memo;
};

// A timer recording kept on the player's computer, handed to the server:
// start and stop in seconds since 1970 (UTC), the recording mode (0
// standard, 1 high quality, 2 long play), the capsule name, the channel
// text as the channel list shows it, and the memo.
struct ForwardedReservation {
  uint32_t Start = 0, Stop = 0, Mode = 0;
  std::string Name, Channel, Memo;
};

// The version of a player program, most significant number first.
struct PlayerVersion {
  uint32_t Part[4] = {0, 0, 0, 0};
  static PlayerVersion parse(std::string_view Text);
  bool newerThan(const PlayerVersion &Other) const;
};

class CServerSession {
public:
  static constexpr size_t LineBufferSize = 8192;       // a line keeps 8191 characters
  static constexpr size_t IndexBufferSize = 32772;
  static constexpr uint32_t AskedPlayerVersion = 127;  // what GetNimbelVersion sends
  static constexpr uint32_t OldServerFunctions = 29;   // a server of the 4.x player that sends 0
  static constexpr uint32_t NewServerFunctions = 127;

  explicit CServerSession(PlayerVersion Own) : m_Own(Own) {}
  virtual ~CServerSession() = default;
  CServerSession(const CServerSession &) = delete;
  CServerSession &operator=(const CServerSession &) = delete;

  // Bytes read from the command connection, walked one by one.
  void takeBytes(const char *Bytes, size_t Count);

  ServerState state() const { return m_State; }
  ServerAction action() const { return m_Action; }
  bool isConnected() const { return m_State != ServerState::Closed && m_State != ServerState::Browsing; }
  bool hasFunction(uint32_t Bits) const { return isConnected() && (m_Function & Bits) != 0; }
  uint32_t functionMask() const { return m_Function; }
  const std::string &serverPlayerVersion() const { return m_ServerVersion; }
  bool newerPlayerOffered() const { return m_bNewerPlayer; }
  // The newer-player flag, cleared as it is taken: one offer per connect.
  bool takeNewerPlayerOffer() { return std::exchange(m_bNewerPlayer, false); }
  bool uploadError() const { return m_bUploadError; }
  const std::vector<std::string> &cabinets() const { return m_Cabinets; }
  const std::vector<std::string> &capsules() const { return m_Capsules; }
  const ServerCapsuleInfo &capsuleInfo() const { return m_Info; }
  const std::string &lastDeleteError() const { return m_LastDeleteError; }
  const std::string &loginToken() const { return m_Token; }
  // The index bytes of the last play read.
  const uint8_t *indexBytes() const { return m_Index.data(); }
  size_t indexBytesReceived() const { return m_IndexReceived; }
  uint32_t playHandle() const { return m_PlayHandle; }
  int64_t sizeMovie() const { return m_SizeMovie; }
  int64_t sizeIndex() const { return m_SizeIndex; }

  // The requests; each returns the send's result.
  bool sendLogin(const std::string &Token);
  bool refreshLists();
  bool requestTapeInfo(int32_t CapsuleId);
  bool openForPlay(int32_t CapsuleId);
  bool readIndex(uint32_t Count);
  bool stopPlay();
  bool requestSizes(int32_t CapsuleId);
  bool deleteCapsule(int32_t CapsuleId, bool Whole);
  bool requestChannels();

  // Server timer recordings (server_reservations.cpp). The list ends with
  // completion code 1100; a forward creates a capsule, its timer recording
  // and its memo on the server and ends with 1102 (1 forwarded, 0 refused;
  // a capsule created before a refusal stays on the server).
  bool requestReserveList();
  bool forwardReservation(const ForwardedReservation &Record);
  const std::vector<std::string> &reservations() const { return m_Reservations; }
  // The capsule the forward made (-1 after a failure).
  int32_t forwardCapsuleId() const { return m_ForwardCapsule; }

  // Copies (server_copy_replies.cpp). A download opens the capsule and
  // streams its index, then its movie; an upload checks the server's free
  // space, creates the capsule, sets its memo and sends both parts.
  bool copyFromServer(int32_t CapsuleId, const std::string &LocalBase);
  bool copyToServer(int32_t Quality, const std::string &Name, const std::string &LocalBase);
  bool closeTransfer();
  bool writeCloseTransfer(int64_t Total);
  bool streamIndex();
  bool streamMovie();
  bool pauseTransfer(bool Index);
  // The installer of a newer player: asked for when connected and idle.
  bool requestInstaller();
  const std::string &transferLocalPath() const { return m_LocalPath; }
  uint32_t transferHandle() const { return m_TransferHandle; }
  int64_t serverFreeSpace() const { return m_FreeSpace; }
  int32_t newCapsuleId() const { return m_NewCapsuleId; }

protected:
  // Sends one request line (blocking); false when the send failed.
  virtual bool sendLine(const std::string &Line) = 0;
  virtual void post(int Code, intptr_t Value) = 0;
  // The index connection of a capsule being played.
  virtual bool connectIndex(uint32_t Port) = 0;
  virtual void closeIndex() = 0;
  virtual bool indexOpen() const = 0;
  // Reads up to Count bytes into Buffer within the index read's time limit;
  // returns how many arrived.
  virtual size_t receiveIndex(uint8_t *Buffer, size_t Count) = 0;
  // Drops up to Count further bytes of the index connection within the same limit.
  virtual void discardIndex(size_t Count) = 0;
  // Where the channel list goes and whether the player shows what arrives.
  virtual CChannelList *channels() = 0;
  virtual bool playerRunning() const = 0;
  // The movie and index size of the capsule the sizes were asked for.
  virtual void sizesRead(int32_t CapsuleId, int64_t Movie, int64_t Index) = 0;
  // The channel list was loaded from the server: the owner caches it.
  virtual void channelsLoaded() = 0;
  // Copies: the capsule is open for the download (the owner starts the
  // data connections; false when it could not); the server's pause reply
  // ended (the download is given up); the bytes an upload will send and
  // its memo as stored with the local capsule; the capsule is open for the
  // upload; how the server closed it.
  virtual bool downloadOpened(uint32_t MoviePort, uint32_t IndexPort) = 0;
  virtual void downloadPaused() = 0;
  virtual int64_t uploadSize() = 0;
  virtual std::string uploadMemo() = 0;
  virtual void uploadOpened(uint32_t MoviePort, uint32_t IndexPort) = 0;
  virtual void uploadRefused(int TextId) = 0;
  virtual void uploadClosed(bool Kept) = 0;
  // The server refused a step of an upload ("Error (%d)" while it ran).
  virtual void uploadFailed() = 0;
  // The server's installer reply ended: its data port and size (0 and 0
  // when it has none).
  virtual void installerAnswered(uint32_t Port, uint64_t Size) = 0;
  // A forward was refused by the reply line given (the owner shows it).
  virtual void forwardRefused(const std::string &) {}
  // A completion code the owner must have handled before the next step (sent, not posted).
  virtual void notify(int Code, intptr_t Value) = 0;

  // For the owner of the connection.
  void setState(ServerState S) { m_State = S; }
  void setAction(ServerAction A) { m_Action = A; }
  void setFetchChannels(bool On) { m_bFetchChannels = On; }
  // Back to closed, everything the connection carried forgotten.
  void resetConnection();
  void connectionLost();

private:
  bool sendIn(ServerState S, const std::string &Line);
  void handleLine(std::string_view Line);
  void onLogin(std::string_view Line);
  void onPlayerVersion(std::string_view Line);
  void onFunction(std::string_view Line);
  void onList(std::string_view Line, std::string_view Prefix, std::vector<std::string> &List,
              bool Last);
  void onTapeInfo(std::string_view Line);
  void onMemo(std::string_view Line);
  void onReadOpen(std::string_view Line);
  void onIndexRead(std::string_view Line);
  void onCloseTape(std::string_view Line);
  void onDelete(std::string_view Line);
  void onChannels(std::string_view Line);
  void onSize(std::string_view Line, bool Movie);
  void onCopyReadOpen(std::string_view Line);
  void onMediaInfo(std::string_view Line);
  void onCreateTape(std::string_view Line);
  void onWriteOpen(std::string_view Line);
  void onSetMemo(std::string_view Line);
  void onPause(std::string_view Line);
  void onWriteClose(std::string_view Line);
  void onInstaller(std::string_view Line);
  void onReserveList(std::string_view Line);
  void onForwarding(std::string_view Line);
  bool sendForwardStep();

  PlayerVersion m_Own;
  ServerState m_State = ServerState::Closed;
  ServerAction m_Action = ServerAction::None;
  NetLineAssembler m_Assembler{LineBufferSize - 1};
  bool m_bSkipTerminator = false;
  bool m_bLoggedIn = false;
  bool m_bFetchChannels = false;
  bool m_bNewerPlayer = false;
  bool m_bUploadError = false;
  bool m_bMemoLine = false;      // the memo holds a line already
  bool m_bOpened = false;        // the open for playback connected its index connection
  bool m_bDeleteRefused = false; // the delete reply held a line other than "Deleted:"
  uint32_t m_Function = 0;
  std::string m_ServerVersion = "0.0.0.0";
  std::string m_Token;
  std::vector<std::string> m_Cabinets, m_Capsules;
  ServerCapsuleInfo m_Info;
  std::string m_LastDeleteError;
  std::vector<uint8_t> m_Index = std::vector<uint8_t>(IndexBufferSize);
  size_t m_IndexReceived = 0;
  uint32_t m_PlayHandle = 0, m_PlayMoviePort = 0, m_PlayIndexPort = 0;
  int32_t m_ReopenId = 0;
  int32_t m_SizeId = 0;
  // The copy in progress.
  std::string m_LocalPath;
  uint32_t m_TransferHandle = 0, m_TransferMoviePort = 0, m_TransferIndexPort = 0;
  bool m_bDownloadOpen = false;
  int32_t m_UploadQuality = 0, m_NewCapsuleId = 0;
  std::string m_UploadName;
  int64_t m_FreeSpace = 0, m_SecondMedia = 0;
  uint32_t m_InstallerPort = 0;
  uint64_t m_InstallerSize = 0;
  int64_t m_SizeMovie = 0, m_SizeIndex = 0;
  // Server timer recordings: the list, and the forward in progress (step 1
  // CreateTape, 2 CreateReserve, 3 SetMemo; a refused step waits for its
  // reply's closing line before the forward ends).
  std::vector<std::string> m_Reservations;
  ForwardedReservation m_Forward;
  int m_ForwardStep = 0;
  int32_t m_ForwardCapsule = -1;
  bool m_bForwardRefused = false;
};

} // namespace roamview
