// The command side of capsule copies between the server and this computer:
// the requests and the replies that chain them. The bytes themselves travel
// on the data connections (transfer_socket.cpp).
#include "roamview/client/server_session.h"

#include "common/netline/line_scan.h"

namespace roamview {
namespace {

constexpr std::string_view EndOfReply = ".";

// The server's answer to a CreateTape whose name another capsule has
// ("a video capsule of the same name already exists").
constexpr std::string_view SameNameExists =
    "\xE5\x90\x8C\xE3\x81\x98\xE5\x90\x8D\xE5\x89\x8D\xE3\x81\xAE\xE3\x83\x93\xE3\x83\x87\xE3\x82\xAA"
    "\xE3\x82\xAB\xE3\x83\x97\xE3\x82\xBB\xE3\x83\xAB\xE3\x81\x8C\xE6\x97\xA2\xE3\x81\xAB\xE5\xAD\x98"
    "\xE5\x9C\xA8\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82";

// "Verb:%d %d %d": a handle and two data ports.
bool handleAndPorts(std::string_view Line, std::string_view Verb, uint32_t &Handle, uint32_t &Movie,
                    uint32_t &Index) {
  // The caller's values are written only after the whole line has passed, so a failed match leaves
  // the stored handle and ports as they were. Both ports must lie in 1 to 65535; a line with ports
  // 5001 and 0 is refused.
  NetLineScan Scan(Line);
  int32_t H = 0, M = 0, I = 0;
  if (!Scan.literal(Verb) || !Scan.number(H) || !Scan.number(M) || !Scan.number(I))
    return false;
  if (M <= 0 || M > 65535 || I <= 0 || I > 65535)
    return false;
  Handle = uint32_t(H);
  Movie = uint32_t(M);
  Index = uint32_t(I);
  return true;
}

} // namespace

// Playback uses the ReadOpen state as well. The action set here makes handleLine route the reply
// to onCopyReadOpen, and the cleared flag keeps an earlier copy from passing for this one.
bool CServerSession::copyFromServer(int32_t CapsuleId, const std::string &LocalBase) {
  m_Action = ServerAction::CopyFromServer;
  m_LocalPath = LocalBase;
  m_bDownloadOpen = false;
  return sendIn(ServerState::ReadOpen, netline::readOpenTape(CapsuleId));
}

void CServerSession::onCopyReadOpen(std::string_view Line) {
  if (handleAndPorts(Line, "ReadOpen:", m_TransferHandle, m_TransferMoviePort, m_TransferIndexPort)) {
    m_bDownloadOpen = true;
    return;
  }
  if (Line != EndOfReply)
    return;
  // Idle is set before the hooks below run, so a request started from them keeps its own state.
  m_State = ServerState::Idle;
  if (!std::exchange(m_bDownloadOpen, false)) {
    // Refused, or no ports named: nothing was opened.
    m_Action = ServerAction::None;
    post(DoneOpenForPlay, 0);
    return;
  }
  notify(DoneDownloadBegins, 1);
  downloadOpened(m_TransferMoviePort, m_TransferIndexPort);
}

// Sent without sendIn, so m_State stays as it is while the stream runs. The stream's end and its
// "." are filtered out in handleLine before the state is looked at.
bool CServerSession::streamIndex() { return sendLine(netline::readData(true, m_TransferHandle, 0)); }

bool CServerSession::streamMovie() { return sendLine(netline::streamMovie(m_TransferHandle)); }

bool CServerSession::pauseTransfer(bool Index) {
  return Index ? sendIn(ServerState::PauseIndex, netline::pauseIndex(m_TransferHandle))
               : sendIn(ServerState::PauseMovie, netline::pauseMovie(m_TransferHandle));
}

void CServerSession::onPause(std::string_view Line) {
  if (Line != EndOfReply)
    return; // "Pause:%d"
  downloadPaused();
  m_State = ServerState::Idle;
  m_Action = ServerAction::None;
}

// With CloseCopy as the action, onCloseTape just goes back to Idle and does not open another
// capsule, as it does for OpenForPlay.
bool CServerSession::closeTransfer() {
  m_Action = ServerAction::CloseCopy;
  return sendIn(ServerState::CloseTape, netline::closeTape(m_TransferHandle));
}

// The arguments are stored because later steps are sent from reply handlers: MediaInfo,
// CreateTape, WriteOpen, then SetMemo. The data connections come last, in uploadOpened.
bool CServerSession::copyToServer(int32_t Quality, const std::string &Name, const std::string &LocalBase) {
  m_Action = ServerAction::CopyToServer;
  m_UploadQuality = Quality;
  m_UploadName = Name;
  m_LocalPath = LocalBase;
  m_bUploadError = false;
  return sendIn(ServerState::MediaInfo, netline::getMediaInfo());
}

void CServerSession::onMediaInfo(std::string_view Line) {
  if (Line.substr(0, 10) == "MediaInfo:") {
    NetLineScan Scan(Line);
    int64_t Free = 0, Second = 0;
    // Nine numbers in three groups follow the two sizes. Indices 0, 3 and 6 start a group and need
    // no ":" before them; the other six do. They serve only to check the line's shape: if one is
    // missing, both sizes become 0.
    int32_t T[9] = {};
    bool Ok = Scan.literal("MediaInfo:") && Scan.number64(Free) && Scan.number64(Second);
    for (int I = 0; Ok && I < 9; ++I)
      Ok = (I % 3 == 0 || Scan.literal(":")) && Scan.number(T[I]);
    m_FreeSpace = Ok ? Free : 0;
    m_SecondMedia = Ok ? Second : 0;
    return;
  }
  if (Line != EndOfReply || m_Action != ServerAction::CopyToServer)
    return;
  m_State = ServerState::Idle;
  // A negative local size ends the copy, as does too little room. An exact fit passes: with 1000
  // bytes free, 1000 go ahead and 1001 are refused.
  const int64_t Local = uploadSize();
  if (Local < 0 || m_FreeSpace < Local) {
    m_Action = ServerAction::None;
    post(DoneUploadBegins, 0);
    return;
  }
  m_NewCapsuleId = 0;
  sendIn(ServerState::CreateTape, netline::createTape(m_UploadQuality, m_UploadName));
}

void CServerSession::onCreateTape(std::string_view Line) {
  int32_t Id = 0;
  NetLineScan Scan(Line);
  if (Scan.literal("NewTapeID:") && Scan.number(Id)) {
    m_NewCapsuleId = Id;
    return;
  }
  if (Line == SameNameExists) {
    // The copy ends on this line without waiting for the "."; one that arrives while the state is
    // Idle is dropped by handleLine.
    m_State = ServerState::Idle;
    m_Action = ServerAction::None;
    uploadRefused(62091);
    return;
  }
  if (Line != EndOfReply)
    return;
  sendIn(ServerState::WriteOpen, netline::writeOpenTape(m_NewCapsuleId));
}

void CServerSession::onWriteOpen(std::string_view Line) {
  if (handleAndPorts(Line, "WriteOpen:", m_TransferHandle, m_TransferMoviePort, m_TransferIndexPort))
    return;
  if (Line != EndOfReply)
    return;
  // The memo travels as one line: its line breaks as the two characters
  // "\r" and "\n". A memo that cannot travel is left out, not the copy.
  std::string Escaped;
  if (netEscapeMemo(uploadMemo(), Escaped) != 0)
    Escaped.clear();
  // The added CR makes the request end in CR LF, as withCrLf does for the forwarded reservations.
  sendIn(ServerState::SetMemo, netline::setMemo(m_NewCapsuleId, Escaped + "\r"));
}

void CServerSession::onSetMemo(std::string_view Line) {
  if (Line != EndOfReply)
    return; // "OK"
  // The action stays CopyToServer while the data travels, so handleLine still takes a server error
  // line as the failure of this upload.
  m_State = ServerState::Idle;
  notify(DoneUploadBegins, 1);
  uploadOpened(m_TransferMoviePort, m_TransferIndexPort);
}

bool CServerSession::writeCloseTransfer(int64_t Total) {
  return sendIn(ServerState::WriteClose, netline::writeCloseTape(m_TransferHandle, Total));
}

// "Tape closed" reports success but leaves the state to the closing ".". The two failure lines go
// to Idle themselves, and their "." then finds nothing waiting.
void CServerSession::onWriteClose(std::string_view Line) {
  if (Line == "Tape closed") {
    uploadClosed(true);
    return;
  }
  if (Line == "unmatch size") {
    m_State = ServerState::Idle;
    m_Action = ServerAction::None;
    uploadRefused(62104);
    return;
  }
  if (Line == "Closed and Delete") {
    m_State = ServerState::Idle;
    m_Action = ServerAction::None;
    // The flag was set by handleLine when an error line gave up the upload. Reading and clearing
    // it together shows the message once; uploadClosed(false) follows with or without it.
    if (std::exchange(m_bUploadError, false))
      uploadRefused(62101);
    uploadClosed(false);
    return;
  }
  if (Line != EndOfReply)
    return;
  m_State = ServerState::Idle;
  m_Action = ServerAction::None;
}

bool CServerSession::requestInstaller() {
  if (!isConnected() || m_State != ServerState::Idle)
    return false;
  // Cleared so that "NoInstaller", which sets nothing, is reported as port 0 and size 0 at the
  // ".".
  m_InstallerPort = 0;
  m_InstallerSize = 0;
  return sendIn(ServerState::Installer, netline::getInstaller());
}

void CServerSession::onInstaller(std::string_view Line) {
  NetLineScan Scan(Line);
  int32_t Port = 0;
  int64_t Size = 0;
  if (Scan.literal("Installer") && Scan.number(Port) && Scan.number64(Size)) {
    // Values out of range become 0 instead of being converted: port 70000 or a size of -1 is
    // reported as 0.
    m_InstallerPort = Port > 0 && Port <= 65535 ? uint32_t(Port) : 0;
    m_InstallerSize = Size > 0 ? uint64_t(Size) : 0;
    return;
  }
  if (Line != EndOfReply)
    return; // "NoInstaller"
  m_State = ServerState::Idle;
  installerAnswered(m_InstallerPort, m_InstallerSize);
}

} // namespace roamview
