/*
 * Drives the main command connection as a chain of requests and replies. Received bytes become
 * lines in takeBytes, and handleLine passes each line to the handler for m_State; a line holding
 * only "." normally ends the reply, and there the handler sends the next request or posts a
 * completion code. Login runs on through version, function mask, cabinets and capsules, and
 * through the channels if wanted. m_Action tells apart requests that share a state. There is one
 * m_State, so a new request must wait until the last reply has ended.
 */
#include "roamview/client/server_session.h"

#include "common/netline/line_scan.h"
#include "roamview/client/channel_list.h"

#include <algorithm>

namespace roamview {
namespace {

constexpr std::string_view EndOfReply = ".";

// "Prefix" followed by the rest of the line (at least one character).
bool restAfter(std::string_view Line, std::string_view Prefix, std::string_view &Rest) {
  NetLineScan Scan(Line);
  return Scan.literal(Prefix) && Scan.rest(Rest);
}

// Text after the number is not checked. onTapeInfo relies on this for "Source:", where a name may
// follow.
bool numberAfter(std::string_view Line, std::string_view Prefix, int32_t &Value) {
  NetLineScan Scan(Line);
  return Scan.literal(Prefix) && Scan.number(Value);
}

bool number64After(std::string_view Line, std::string_view Prefix, int64_t &Value) {
  NetLineScan Scan(Line);
  return Scan.literal(Prefix) && Scan.number64(Value);
}

} // namespace

// Reads up to four parts and stops at the first thing that is not a number followed by a dot.
// "5.12b.3" gives 5 and 12; the "b" ends the parse and the remaining parts keep their initial
// value.
PlayerVersion PlayerVersion::parse(std::string_view Text) {
  PlayerVersion V;
  for (uint32_t &Part : V.Part) {
    uint64_t Value = 0;
    bool Digits = false;
    while (!Text.empty() && Text.front() >= '0' && Text.front() <= '9') {
      // Clamping at each digit keeps the 64-bit product from overflowing and a huge part from
      // wrapping: 4294967296 becomes 4294967295, not 0.
      Value = std::min<uint64_t>(Value * 10 + uint64_t(Text.front() - '0'), UINT32_MAX);
      Text.remove_prefix(1);
      Digits = true;
    }
    if (!Digits)
      break;
    Part = uint32_t(Value);
    if (Text.empty() || Text.front() != '.')
      break;
    Text.remove_prefix(1);
  }
  return V;
}

// Compares part by part as numbers, so 5.10 is newer than 5.9. Equal versions are not newer.
bool PlayerVersion::newerThan(const PlayerVersion &Other) const {
  return std::lexicographical_compare(Other.Part, Other.Part + 4, Part, Part + 4);
}

// A line may be spread over several calls; the assembler holds the unfinished part between them.
void CServerSession::takeBytes(const char *Bytes, size_t Count) {
  for (size_t I = 0; I < Count; ++I)
    if (m_Assembler.take(Bytes[I])) {
      // A handler may close the connection (and so clear the line): copy first.
      const std::string Line(m_Assembler.line());
      handleLine(Line);
    }
}

// Three filters run before the state is considered: a server error during an upload, the end of a
// data stream, and the "." belonging to that end. These can arrive in the middle of another reply,
// so their order ahead of the switch matters.
void CServerSession::handleLine(std::string_view Line) {
  uint32_t Error = 0;
  if (m_Action == ServerAction::CopyToServer && netServerErrorLine(Line, Error)) {
    // The server refused a step of an upload: the copy is given up.
    m_Action = ServerAction::None;
    m_State = ServerState::Idle;
    // Kept until onWriteClose meets "Closed and Delete", which then shows the upload error.
    m_bUploadError = true;
    uploadFailed();
    return;
  }
  if (Line == "NoMoreData:" || Line == "NoMoreIndex:") {
    // The end of a stream carries its own "." that ends no request, except
    // for a counted index read, whose request it does end.
    if (m_Action != ServerAction::IndexRead)
      m_bSkipTerminator = true;
    return;
  }
  if (m_bSkipTerminator && Line == EndOfReply) {
    // Good for one "." only. If "NoMoreIndex:" and "." arrive while a pause is awaited, that "."
    // is swallowed here and the next one reaches onPause.
    m_bSkipTerminator = false;
    return;
  }
  switch (m_State) {
  case ServerState::Login:
    return onLogin(Line);
  case ServerState::PlayerVersion:
    return onPlayerVersion(Line);
  case ServerState::Function:
    return onFunction(Line);
  case ServerState::LibList:
    return onList(Line, "lib-list:", m_Cabinets, false);
  case ServerState::TapeList:
    return onList(Line, "tape-list:", m_Capsules, true);
  case ServerState::TapeInfo:
    return onTapeInfo(Line);
  case ServerState::TapeInfoError:
    if (Line == EndOfReply) {
      m_State = ServerState::Idle;
      post(DoneTapeInfo, 0);
    }
    return;
  case ServerState::Memo:
    return onMemo(Line);
  case ServerState::ReadOpen:
    return m_Action == ServerAction::CopyFromServer ? onCopyReadOpen(Line) : onReadOpen(Line);
  case ServerState::MediaInfo:
    return onMediaInfo(Line);
  case ServerState::CreateTape:
    return onCreateTape(Line);
  case ServerState::WriteOpen:
    return onWriteOpen(Line);
  case ServerState::SetMemo:
    return onSetMemo(Line);
  case ServerState::PauseIndex:
  case ServerState::PauseMovie:
    return onPause(Line);
  case ServerState::WriteClose:
    return onWriteClose(Line);
  case ServerState::Installer:
    return onInstaller(Line);
  case ServerState::IndexRead:
    return onIndexRead(Line);
  case ServerState::CloseTape:
    return onCloseTape(Line);
  case ServerState::Delete:
    return onDelete(Line);
  case ServerState::Channels:
    return onChannels(Line);
  case ServerState::MovieSize:
    return onSize(Line, true);
  case ServerState::IndexSize:
    return onSize(Line, false);
  case ServerState::ReserveList:
    return onReserveList(Line);
  case ServerState::Forwarding:
    return onForwarding(Line);
  default:
    return; // nothing in flight expects this line
  }
}

bool CServerSession::sendIn(ServerState S, const std::string &Line) {
  // The state is set before sending so that the reply cannot meet the previous request's handler.
  // A failed send returns false and does not put the old state back.
  m_State = S;
  return sendLine(Line);
}

bool CServerSession::sendLogin(const std::string &Token) {
  // What the last server said of itself does not carry over to this one.
  m_ServerVersion = "0.0.0.0";
  m_bNewerPlayer = false;
  m_Function = 0;
  m_bLoggedIn = false;
  m_Token = Token;
  return sendIn(ServerState::Login, netline::login(Token));
}

// "Initialize OK" only sets the flag; the decision falls at the ".". Without the flag the chain
// stops here and the owner gets DoneLists with 0.
void CServerSession::onLogin(std::string_view Line) {
  if (Line == "Initialize OK") {
    m_bLoggedIn = true;
    return;
  }
  if (Line != EndOfReply)
    return;
  if (!m_bLoggedIn) {
    m_Action = ServerAction::None;
    m_State = ServerState::Idle;
    post(DoneLists, 0);
    return;
  }
  sendIn(ServerState::PlayerVersion, netline::getPlayerVersion(AskedPlayerVersion));
}

void CServerSession::onPlayerVersion(std::string_view Line) {
  std::string_view Version;
  if (restAfter(Line, "NimbelVersion:", Version)) {
    m_ServerVersion = netCutText(Version, 512);
    m_bNewerPlayer = PlayerVersion::parse(m_ServerVersion).newerThan(m_Own);
    return;
  }
  if (Line == EndOfReply)
    sendIn(ServerState::Function, netline::getFunction());
}

void CServerSession::onFunction(std::string_view Line) {
  int64_t Mask = 0;
  if (number64After(Line, "Function:", Mask)) {
    m_Function = uint32_t(Mask);
    return;
  }
  if (Line != EndOfReply)
    return;
  // A server that leaves the mask out has the features of the player it offers.
  if (m_Function == 0)
    m_Function = PlayerVersion::parse(m_ServerVersion).Part[0] < 5 ? OldServerFunctions : NewServerFunctions;
  m_Cabinets.clear();
  sendIn(ServerState::LibList, netline::getLibList());
}

bool CServerSession::refreshLists() {
  m_Action = ServerAction::Refreshing;
  m_Cabinets.clear();
  m_Capsules.clear();
  return sendIn(ServerState::LibList, netline::getLibList());
}

// Serves both lists. Last is false for the cabinets, whose "." asks for the capsules, and true for
// the capsules, whose "." completes the chain.
void CServerSession::onList(std::string_view Line, std::string_view Prefix, std::vector<std::string> &List,
                            bool Last) {
  std::string_view Text;
  if (restAfter(Line, Prefix, Text)) {
    List.push_back(netCutText(Text, 512));
    return;
  }
  if (Line != EndOfReply)
    return;
  if (!Last) {
    m_Capsules.clear();
    sendIn(ServerState::TapeList, netline::getTapeList(0));
    return;
  }
  m_Action = ServerAction::None;
  m_State = ServerState::Idle;
  // With channels wanted, DoneLists is left to onChannels, so the owner hears it once, after
  // everything has loaded.
  if (m_bFetchChannels) {
    requestChannels();
    return;
  }
  post(DoneLists, 1);
}

bool CServerSession::requestChannels() {
  if (CChannelList *List = channels())
    List->Clear();
  return sendIn(ServerState::Channels, netline::getChannel());
}

// A line such as "CH-DB:12,Name" adds channel 12. When channels() gives no list, the lines are
// still consumed and the reply still completes.
void CServerSession::onChannels(std::string_view Line) {
  NetLineScan Scan(Line);
  int32_t Number = 0;
  std::string_view Text;
  if (Scan.literal("CH-DB:") && Scan.number(Number) && Scan.literal(",") && Scan.rest(Text)) {
    if (CChannelList *List = channels())
      List->AddChannel(Number, netCutText(Text, 2047));
    return;
  }
  if (Line != EndOfReply)
    return;
  m_State = ServerState::Idle;
  channelsLoaded();
  post(DoneLists, 1);
}

bool CServerSession::requestTapeInfo(int32_t CapsuleId) {
  m_Action = ServerAction::TapeInfo;
  // A reply that leaves a key out must not hand on the last capsule's value.
  m_Info = ServerCapsuleInfo{};
  return sendIn(ServerState::TapeInfo, netline::getTapeInfo(CapsuleId));
}

// Each line carries one key, and the first test that fits takes it. Fields may come in any order;
// the "." moves on to the memo, and DoneTapeInfo is not posted until that has been read.
void CServerSession::onTapeInfo(std::string_view Line) {
  ServerCapsuleInfo &I = m_Info;
  std::string_view Text;
  int32_t Number = 0;
  if (numberAfter(Line, "ID:", I.Id) || number64After(Line, "MovieSize:", I.MovieSize) ||
      number64After(Line, "IndexInfoSize:", I.IndexSize) || numberAfter(Line, "Length:", I.Length) ||
      numberAfter(Line, "Quality:", I.Quality) ||
      number64After(Line, "assignedTotalMovieSize:", I.AssignedMovieSize) ||
      number64After(Line, "assignedTotalIndexInfoSize:", I.AssignedIndexSize))
    return;
  if (restAfter(Line, "Name:", Text)) {
    I.Name = netCutText(Text, ServerCapsuleInfo::MaxName);
    return;
  }
  if (restAfter(Line, "RecordDate:", Text)) {
    // A date that does not parse leaves RecordDate as requestTapeInfo reset it.
    KavoDateParts Date{};
    if (NetLineScan(Text).date(Date, true))
      I.RecordDate = Date;
    return;
  }
  if (numberAfter(Line, "Source:", Number)) {
    I.SourceNumber = uint16_t(Number);
    // A fresh scan steps over the key and number again to reach the text behind them: "Source:3
    // Tuner" gives 3 and "Tuner". With nothing after the number, the text is set empty.
    NetLineScan Scan(Line);
    int32_t Skip = 0;
    Scan.literal("Source:");
    Scan.number(Skip);
    I.SourceText = Scan.literal(" ") && Scan.rest(Text) ? netCutText(Text, ServerCapsuleInfo::MaxName)
                                                        : std::string();
    return;
  }
  uint32_t Error = 0;
  if (netServerErrorLine(Line, Error)) {
    m_Action = ServerAction::None;
    m_State = ServerState::TapeInfoError; // its "." posts the refusal
    return;
  }
  if (Line != EndOfReply)
    return;
  // The memo is requested with the id from the reply, not the one the caller passed in.
  I.Memo.clear();
  m_bMemoLine = false;
  sendIn(ServerState::Memo, netline::getMemo(I.Id));
}

// The memo's lines are joined with CR LF as they were stored: no line break
// after the last, so a memo copied down and up again stays the same memo.
void CServerSession::onMemo(std::string_view Line) {
  std::string &Memo = m_Info.Memo;
  if (Line != EndOfReply) {
    if (m_bMemoLine)
      Memo += "\r\n";
    // An empty Memo cannot show whether a line has come, since the first line may be blank. With
    // this flag the lines "", "x" become CR LF and "x", keeping the leading break.
    m_bMemoLine = true;
    if (Memo.size() < ServerCapsuleInfo::MaxMemo)
      Memo = netCutText(Memo + std::string(Line), ServerCapsuleInfo::MaxMemo);
    return;
  }
  // The cut is repeated because line breaks are added without a length check, even once the memo
  // is full.
  Memo = netCutText(Memo, ServerCapsuleInfo::MaxMemo);
  m_Action = ServerAction::None;
  m_State = ServerState::Idle;
  post(DoneTapeInfo, 1);
}

// A capsule that is still open is closed first. The action remains OpenForPlay, so onCloseTape
// sees that an open is pending and sends it with m_ReopenId.
bool CServerSession::openForPlay(int32_t CapsuleId) {
  m_Action = ServerAction::OpenForPlay;
  if (indexOpen()) {
    closeIndex();
    m_ReopenId = CapsuleId;
    return sendIn(ServerState::CloseTape, netline::closeTape(m_PlayHandle));
  }
  return sendIn(ServerState::ReadOpen, netline::readOpenTape(CapsuleId));
}

// Completion codes go out with the reply's closing ".", never before it: an
// owner that starts its next request on the code must not have that
// request's state take the "." of this reply.
void CServerSession::onReadOpen(std::string_view Line) {
  if (m_Action != ServerAction::OpenForPlay)
    return;
  NetLineScan Scan(Line);
  int32_t Handle = 0, MoviePort = 0, IndexPort = 0;
  if (Scan.literal("ReadOpen:") && Scan.number(Handle) && Scan.number(MoviePort) && Scan.number(IndexPort)) {
    m_PlayHandle = uint32_t(Handle);
    m_PlayMoviePort = uint32_t(MoviePort);
    m_PlayIndexPort = uint32_t(IndexPort);
    // Any earlier index connection is closed before the new one is made. The outcome waits in
    // m_bOpened until the "." arrives.
    closeIndex();
    m_bOpened = IndexPort > 0 && IndexPort <= 65535 && connectIndex(m_PlayIndexPort);
    return;
  }
  if (Line != EndOfReply)
    return; // a refusal ("Error (%d)") or a stray line: nothing was opened
  // Without a "ReadOpen:" line the owner hears of the failure all the same.
  m_Action = ServerAction::None;
  m_State = ServerState::Idle;
  post(DoneOpenForPlay, std::exchange(m_bOpened, false) ? 1 : 0);
}

bool CServerSession::readIndex(uint32_t Count) {
  m_Action = ServerAction::IndexRead;
  m_IndexReceived = 0;
  const std::string Line = netline::readData(true, m_PlayHandle, Count);
  // A Count of 0 sets Idle, so onIndexRead takes no part. Any other Count waits in IndexRead for
  // its reply.
  if (Count == 0) {
    m_State = ServerState::Idle;
    return sendLine(Line);
  }
  return sendIn(ServerState::IndexRead, Line);
}

void CServerSession::onIndexRead(std::string_view Line) {
  NetLineScan Scan(Line);
  int32_t Handle = 0, Count = 0;
  if (Scan.literal("IndexData:") && Scan.number(Handle) && Scan.number(Count)) {
    // A negative count is taken as 0, and no more than the buffer holds is received. With 1000
    // bytes announced and room for 600, 600 are stored and 400 discarded; after a short receive
    // nothing is discarded.
    const size_t Announced = Count > 0 ? size_t(Count) : 0;
    const size_t Wanted = std::min(Announced, m_Index.size());
    m_IndexReceived = Wanted ? receiveIndex(m_Index.data(), Wanted) : 0;
    // What does not fit is read and dropped, so the next read starts at its own bytes.
    if (m_IndexReceived == Wanted && Announced > Wanted)
      discardIndex(Announced - Wanted);
    return;
  }
  if (Line != EndOfReply)
    return;
  if (playerRunning())
    post(DoneIndexRead, intptr_t(m_IndexReceived));
  m_Action = ServerAction::None;
  m_State = ServerState::Idle;
}

// Posts no completion code: onCloseTape just returns to Idle for this action.
bool CServerSession::stopPlay() {
  m_Action = ServerAction::StopPlay;
  closeIndex();
  return sendIn(ServerState::CloseTape, netline::closeTape(m_PlayHandle));
}

void CServerSession::onCloseTape(std::string_view Line) {
  if (Line != EndOfReply)
    return; // "Tape closed"
  m_State = ServerState::Idle;
  if (m_Action == ServerAction::OpenForPlay) {
    sendIn(ServerState::ReadOpen, netline::readOpenTape(m_ReopenId));
    return;
  }
  m_Action = ServerAction::None;
}

bool CServerSession::requestSizes(int32_t CapsuleId) {
  // The id is kept for the second request, which onSize sends when the movie size reply ends. Both
  // sizes start at 0, the value reported if the server leaves one out.
  m_SizeId = CapsuleId;
  m_SizeMovie = m_SizeIndex = 0;
  return sendIn(ServerState::MovieSize, netline::getMovieSize(CapsuleId));
}

void CServerSession::onSize(std::string_view Line, bool Movie) {
  if (number64After(Line, Movie ? "MovieSize:" : "IndexSize:", Movie ? m_SizeMovie : m_SizeIndex))
    return;
  if (Line != EndOfReply)
    return;
  if (Movie) {
    sendIn(ServerState::IndexSize, netline::getIndexSize(m_SizeId));
    return;
  }
  m_State = ServerState::Idle;
  // The sizes are handed over here, before the code is posted. The 0 sent with DoneSizes is fixed
  // and does not mean failure.
  sizesRead(m_SizeId, m_SizeMovie, m_SizeIndex);
  post(DoneSizes, 0);
}

bool CServerSession::deleteCapsule(int32_t CapsuleId, bool Whole) {
  m_Action = ServerAction::Delete;
  m_bDeleteRefused = false;
  // The flag is passed on inverted: deleteTape gets false when the whole capsule is to go.
  return sendIn(ServerState::Delete, netline::deleteTape(CapsuleId, !Whole));
}

void CServerSession::onDelete(std::string_view Line) {
  int32_t Id = 0;
  if (numberAfter(Line, "Deleted:", Id))
    return;
  if (Line != EndOfReply) {
    // The first line that is not the confirmation is the refusal kept to show.
    if (!m_bDeleteRefused)
      m_LastDeleteError = std::string(Line);
    m_bDeleteRefused = true;
    return;
  }
  m_Action = ServerAction::None;
  m_State = ServerState::Idle;
  // Reports 1 when no line other than the confirmation came before the ".".
  post(DoneDelete, m_bDeleteRefused ? 0 : 1);
}

void CServerSession::resetConnection() {
  m_State = ServerState::Closed;
  m_Action = ServerAction::None;
  // Drops a half-received line, which would otherwise be joined to the first line of the next
  // connection. The skip flag below is cleared for a like reason: it would swallow the "." of the
  // next login.
  m_Assembler.clear();
  m_bSkipTerminator = false;
  m_bLoggedIn = false;
  m_Function = 0;
  m_Cabinets.clear();
  m_Capsules.clear();
  m_PlayHandle = 0;
  m_bOpened = m_bDeleteRefused = false;
}

// Posts once per connection. After resetConnection the state is already Closed, so a connection
// ended that way raises no loss message. The lists are left as they are here.
void CServerSession::connectionLost() {
  if (m_State == ServerState::Closed)
    return;
  m_Action = ServerAction::None;
  m_State = ServerState::Closed;
  post(DoneConnectionLost, 0);
}

} // namespace roamview
