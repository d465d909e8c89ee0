/*
 * Copies capsules to and from a server, and fetches an installer, over data connections separate
 * from the command session. Socket notifications drive the work, and m_Kind says which part is
 * running. A download takes the index, then the movie, under part names that are changed only when
 * both are whole; an upload sends the movie first, then the index. The installer shares the
 * download's receiving code but sends no session commands. The host is barred from ending the
 * session when a transfer starts and released when it ends or is paused.
 */
#include "roamview/client/transfer_socket.h"

#include "common/everyone_access.h"
#include "roamview/client/server_socket.h"
#include "roamview/store/capsule_summary.h"
#include "roamview/store/tape_file.h"

#include "platform/net/net.h"

#include <algorithm>
#include <cstdio>

namespace roamview {
namespace {

// Every right on a file, for everyone: a capsule copied in is the
// computer's, not only its copier's.
constexpr DWORD AllFileAccess = 0x1F01FF;

// Names one file of a movie: number 0 gives "<base>.MPG", number 1 gives "<base>-001.SMG".
std::string movieSegment(const std::string &Base, int Number) {
  if (Number == 0)
    return Base + ".MPG";
  char Suffix[16];
  std::snprintf(Suffix, sizeof Suffix, "-%03d.SMG", Number);
  return Base + Suffix;
}

// Gives -1 when the attributes cannot be read, so a missing file differs from an empty one.
// commitDownload relies on this and takes 0 or more as "the name is in use". The high half is
// widened before the shift, which would otherwise lose it.
int64_t fileBytes(const std::string &Path) {
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  if (!GetFileAttributesEx(Path.c_str(), GetFileExInfoStandard, &Data))
    return -1;
  return int64_t((uint64_t(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow);
}

TapeFileInfo tapeRecord(const ServerCapsuleInfo &I) {
  TapeFileInfo T;
  T.TapeID = uint32_t(I.Id);
  T.TapeName = I.Name;
  T.RecDate = I.RecordDate;
  T.MovieSize = I.MovieSize;
  T.IndexSize = I.IndexSize;
  T.Length = uint32_t(I.Length);
  T.Quality = uint32_t(I.Quality);
  T.Channel = I.SourceNumber;
  T.Caption = I.SourceText;
  T.Memo = I.Memo;
  return T;
}

} // namespace

// Adds up the movie files until the first gap in the numbers, then the index. With 100 bytes in
// .MPG, 50 in -001, no -002 and an index of 10 the result is 160; a -003 would not count. Without
// the first movie file the result is -1, while a missing index just adds nothing.
int64_t LocalCapsuleBytes(const std::string &BasePath) {
  int64_t Total = fileBytes(movieSegment(BasePath, 0));
  if (Total < 0)
    return -1;
  for (int N = 1; N <= 999; ++N) {
    const int64_t Segment = fileBytes(movieSegment(BasePath, N));
    if (Segment < 0)
      break;
    Total += Segment;
  }
  return Total + std::max<int64_t>(0, fileBytes(BasePath + IndexSuffix));
}

// A data connection whose notifications go to the transfer.
class CTransferSocket::DataSocket : public CSocket {
public:
  // These stay empty until the transfer sets them after connecting, so a notification before that
  // is ignored. The function being run is stored in the socket itself, which is why the socket
  // must not be freed during the call.
  std::function<void()> Readable, Writable, Closed;
  void OnReceive(int) override {
    if (Readable)
      Readable();
  }
  void OnSend(int) override {
    if (Writable)
      Writable();
  }
  void OnClose(int) override {
    if (Closed)
      Closed();
  }
};

// One part of an upload: the movie files or the index file, sent from a
// buffer refilled block by block.
struct CTransferSocket::Sender {
  bool Index = false;
  std::unique_ptr<DataSocket> Socket;
  CSegmentedFile Movie;
  HANDLE File = INVALID_HANDLE_VALUE;
  std::vector<uint8_t> Buffer = std::vector<uint8_t>(ReadSize);
  // Bytes from Position up to Fill are read but not yet sent. A new block is read only when the
  // two meet.
  size_t Fill = 0, Position = 0;
  int64_t Total = 0, Sent = 0;
  // Busy keeps a notification from entering a send that is still under way. Stopped is final: once
  // set, the sender neither sends nor reports again.
  bool Busy = false, Stopped = false;

  // The end of the source and a read error both give false with an empty buffer. The caller asks
  // only while bytes are still owed, so either one means failure.
  bool refill() {
    DWORD Got = 0;
    const bool Ok = Index ? ReadFile(File, Buffer.data(), DWORD(Buffer.size()), &Got, nullptr) != FALSE
                          : Movie.Read(Buffer.data(), DWORD(Buffer.size()), Got) != 0;
    Fill = Ok ? Got : 0;
    Position = 0;
    return Fill > 0;
  }
  void closeSource() {
    Movie.Close();
    if (File != INVALID_HANDLE_VALUE)
      CloseHandle(File);
    File = INVALID_HANDLE_VALUE;
  }
};

CTransferSocket::CTransferSocket(CServerSession &Commands, ServerClientHost &Host)
    : m_Commands(Commands), m_Host(Host) {}

CTransferSocket::~CTransferSocket() {
  // Sockets go before the files so that no notification can reach a file already closed. The host
  // is not told of a transfer cut short this way.
  m_Data.reset();
  m_MovieSender.reset();
  m_IndexSender.reset();
  if (m_File != INVALID_HANDLE_VALUE)
    CloseHandle(m_File);
  m_MovieSet.Close();
}

// A socket may be done with inside its own notification: it is closed at
// once and freed later, never under its own feet.
void CTransferSocket::retire(std::unique_ptr<DataSocket> &Socket) {
  if (!Socket)
    return;
  Socket->Close();
  // The move leaves the caller's pointer null, which the notification handlers test for. Retired
  // sockets are freed when the next transfer starts or with this object.
  m_Retired.push_back(std::move(Socket));
}

// Needs m_HostName to be set. On failure the pointer is null again, so no half-open socket is left
// behind.
bool CTransferSocket::connectData(std::unique_ptr<DataSocket> &Socket, uint32_t Port) {
  Socket = std::make_unique<DataSocket>();
  if (Socket->Create() && Socket->Connect(m_HostName.c_str(), Port))
    return true;
  Socket.reset();
  return false;
}

// Reports whole percent: with a total of 5000000 the unit is 50000, and 1250000 bytes done give
// 25. A total under 100 bytes has a unit of 0 and reports 0 throughout, which avoids the division
// by zero.
void CTransferSocket::progress() {
  const int64_t Unit = m_Total / 100;
  m_Host.copyProgress(Unit > 0 ? int(m_Done / Unit) : 0);
}

// ---- Download --------------------------------------------------------------

bool CTransferSocket::StartDownload(uint32_t MoviePort, uint32_t IndexPort, const ServerCapsuleInfo &Info,
                                    const std::string &Host, const std::string &BasePath) {
  m_Retired.clear();
  // Once this is set, a false result leaves the session barred and any part file in place.
  // AbortDownload undoes both and reports to the host.
  m_Host.setMayEndSession(false);
  m_Info = Info;
  m_HostName = Host;
  m_Base = BasePath;
  m_MoviePort = MoviePort;
  m_IndexPort = IndexPort;
  m_Total = std::max<int64_t>(0, Info.MovieSize) + std::max<int64_t>(0, Info.IndexSize);
  m_Done = 0;
  m_bDraining = m_bBusy = false;
  m_Created.clear();
  m_Header.clear();
  progress();

  const std::string Index = m_Base + IndexSuffix + PartSuffix;
  EveryoneAccess Everyone(AllFileAccess);
  // CREATE_NEW refuses a part file that already exists. The name is recorded only after the file
  // was created, so a failure here cannot lead to deleting somebody else's file.
  m_File = CreateFile(Index.c_str(), GENERIC_WRITE, FILE_SHARE_READ, Everyone.attributes(), CREATE_NEW,
                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (m_File == INVALID_HANDLE_VALUE)
    return false;
  m_Created.push_back(Index);
  m_Kind = TransferKind::DownloadIndex;
  m_Expected = std::max<int64_t>(0, Info.IndexSize);
  m_Received = 0;
  // An empty index would never cause a readable notification, so the movie part is started
  // directly.
  if (m_Expected == 0)
    return startMoviePart();
  if (!connectData(m_Data, IndexPort))
    return false;
  // The handlers are in place before the server is asked to stream, so the first bytes find them.
  m_Data->Readable = [this] { onDownloadReadable(); };
  m_Data->Closed = [this] { onDownloadClosed(); };
  return m_Commands.streamIndex();
}

void CTransferSocket::onDownloadReadable() {
  if (!m_Data)
    return;
  if (m_bDraining) {
    // After a pause, bytes still on their way are read and thrown away. The qualified call is
    // CAsyncSocket's Receive, which returns at once, and not the blocking one of CSocket.
    m_Data->CAsyncSocket::Receive(m_Buffer.data(), int(m_Buffer.size()));
    return;
  }
  // Host calls below may run a message loop, which could deliver another notification in the
  // middle of this one.
  if (m_bBusy)
    return;
  m_bBusy = true;
  if (m_Host.copyCancelled()) {
    if (m_Kind == TransferKind::Installer)
      endInstaller(false); // stopped at once: nothing to pause
    else
      StopDownload();
    m_bBusy = false;
    return;
  }
  // Never asks for more than the part still lacks: with 1000 expected and 900 received, at most
  // 100 bytes are read. That keeps the written file at its announced size.
  const size_t Want = size_t(std::min<int64_t>(m_Expected - m_Received, int64_t(m_Buffer.size())));
  const int Got = Want ? m_Data->CAsyncSocket::Receive(m_Buffer.data(), int(Want)) : 0;
  // Nothing to read yet is not an error; the next notification tries again, and a closed
  // connection is reported through onDownloadClosed.
  if (Got <= 0) {
    m_bBusy = false;
    return;
  }
  if (!writeReceived(m_Buffer.data(), size_t(Got))) {
    if (m_Kind == TransferKind::Installer) {
      m_Host.showText(62301, {});
      endInstaller(false);
    } else {
      m_Host.showText(62102, {});
      StopDownload();
    }
    m_bBusy = false;
    return;
  }
  m_Received += Got;
  m_Done += Got;
  progress();
  if (m_Received >= m_Expected) {
    if (m_Kind == TransferKind::Installer) {
      endInstaller(true);
    } else if (m_Kind == TransferKind::DownloadIndex) {
      // The index is whole, so the movie follows on a connection of its own. This call may already
      // finish the whole download when the movie is empty.
      if (!startMoviePart()) {
        // The movie part could not begin: the copy is given up as a whole.
        m_Host.showText(62107, m_Base.substr(0, m_Base.size() >= 5 ? m_Base.size() - 5 : 0));
        AbortDownload();
      }
    } else {
      finishDownload();
    }
  }
  m_bBusy = false;
}

bool CTransferSocket::writeReceived(const uint8_t *Bytes, size_t Count) {
  if (m_Kind == TransferKind::DownloadMovie)
    return m_MovieSet.Write(Bytes, DWORD(Count)) != 0;
  // Keeps the first CapsuleHeaderSize bytes of the index however the reads happen to split them,
  // because commitDownload builds the summary from them.
  if (m_Header.size() < CapsuleHeaderSize)
    m_Header.insert(m_Header.end(), Bytes, Bytes + std::min(Count, CapsuleHeaderSize - m_Header.size()));
  DWORD Put = 0;
  // A short write, as on a full disk, counts as a failure just like an error.
  return WriteFile(m_File, Bytes, DWORD(Count), &Put, nullptr) && Put == Count;
}

bool CTransferSocket::startMoviePart() {
  // The index file must be closed before it can be renamed, and its connection is done with before
  // m_Data is used for the movie.
  CloseHandle(m_File);
  m_File = INVALID_HANDLE_VALUE;
  retire(m_Data);
  EveryoneAccess Everyone(AllFileAccess);
  SegmentOpenParams P;
  P.BasePath = m_Base + PartSuffix;
  P.DesiredAccess = GENERIC_WRITE;
  P.Security = Everyone.attributes();
  P.CreationDisposition = CREATE_NEW;
  P.FlagsAndAttributes = FILE_FLAG_SEQUENTIAL_SCAN;
  P.ExpectedSize = uint64_t(std::max<int64_t>(0, m_Info.MovieSize));
  if (!m_MovieSet.Open(P))
    return false;
  // Opening may create several files for a large movie. Each is recorded after the index, so that
  // it is renamed or deleted along with it.
  for (std::string Name = m_MovieSet.FirstName(); !Name.empty(); Name = m_MovieSet.NextName())
    m_Created.push_back(Name);
  m_MovieSet.FirstName(); // writing starts at the first file
  m_Kind = TransferKind::DownloadMovie;
  m_Expected = std::max<int64_t>(0, m_Info.MovieSize);
  m_Received = 0;
  if (m_Expected == 0) {
    finishDownload();
    return true;
  }
  if (!connectData(m_Data, m_MoviePort))
    return false;
  m_Data->Readable = [this] { onDownloadReadable(); };
  m_Data->Closed = [this] { onDownloadClosed(); };
  return m_Commands.streamMovie();
}

void CTransferSocket::finishDownload() {
  // Clearing the kind first makes a later StopDownload do nothing. The movie files are closed
  // before the commit because an open file can block its own renaming.
  m_Kind = TransferKind::None;
  retire(m_Data);
  m_Commands.closeTransfer();
  m_MovieSet.Close();
  const bool Ok = commitDownload();
  if (!Ok) {
    m_Host.showText(62102, {});
    deleteCreatedFiles();
  }
  m_Host.setMayEndSession(true);
  // The first argument tells the direction: true for a download or an installer, false for an
  // upload.
  m_Host.copyFinished(true, Ok, m_Base);
}

// The files take their names: index, movie files, summary, and the record
// last, whose presence says the capsule is complete. A name that is taken
// already is never overwritten.
bool CTransferSocket::commitDownload() {
  // m_Created is rebuilt with the names the files have now, whether renamed or not. If a later
  // step fails, deleteCreatedFiles then finds the right ones.
  std::vector<std::string> Parts = m_Created;
  m_Created.clear();
  bool Ok = true;
  for (const std::string &Part : Parts) {
    // "<base>.SSX.part" -> "<base>.SSX"; "<base>.part.MPG" -> "<base>.MPG".
    std::string Final = Part;
    // The search runs from the end, so a folder that contains the suffix is left alone:
    // "C:\a.part\x.part.MPG" becomes "C:\a.part\x.MPG".
    const size_t At = Final.rfind(PartSuffix);
    Final.erase(At, std::string(PartSuffix).size());
    // Without flags MoveFileEx fails when the target exists. After one failure the test of Ok
    // skips the remaining moves, but those parts are still recorded for deletion.
    if (Ok && MoveFileEx(Part.c_str(), Final.c_str(), 0)) {
      m_Created.push_back(Final);
      continue;
    }
    Ok = false;
    m_Created.push_back(Part);
  }
  // An index shorter than the header fails the copy even when every file was renamed, since no
  // summary can be made from it.
  if (!Ok || m_Header.size() < CapsuleHeaderSize)
    return Ok && m_Header.size() >= CapsuleHeaderSize;
  const std::string Summary = m_Base + SummarySuffix;
  // A summary found under this name fails the copy before it is recorded, so the cleanup leaves it
  // alone. The record below follows the same rule.
  if (fileBytes(Summary) >= 0 || !WriteCapsuleSummary(Summary, m_Header.data(), uint32_t(m_Info.Quality)))
    return false;
  m_Created.push_back(Summary);
  const std::string Record = m_Base + RecordSuffix;
  if (fileBytes(Record) >= 0 || WriteTapeFile(tapeRecord(m_Info), m_Info.MovieSize, m_Info.IndexSize, Record) != 0)
    return false;
  m_Created.push_back(Record);
  return true;
}

void CTransferSocket::deleteCreatedFiles() {
  for (const std::string &Name : m_Created)
    DeleteFile(Name.c_str());
  m_Created.clear();
}

void CTransferSocket::AbortDownload() {
  // The kind is remembered because only capsule transfers were opened on the command session and
  // have to be closed there. Files are closed before they are deleted.
  const TransferKind Was = m_Kind;
  if (m_File != INVALID_HANDLE_VALUE)
    CloseHandle(m_File);
  m_File = INVALID_HANDLE_VALUE;
  retire(m_Data);
  m_MovieSet.Close();
  if (Was != TransferKind::Installer)
    m_Commands.closeTransfer();
  deleteCreatedFiles();
  m_Kind = TransferKind::None;
  m_bDraining = m_bBusy = false;
  m_Host.setMayEndSession(true);
  m_Host.copyFinished(true, false, m_Base);
}

void CTransferSocket::StopDownload() {
  if (m_Kind != TransferKind::DownloadIndex && m_Kind != TransferKind::DownloadMovie)
    return;
  // This pauses the copy and does not end it: files, kind and connection stay, and AbortDownload
  // is what removes them. Draining is set before the server is told, so bytes arriving from now on
  // are no longer written.
  m_bDraining = true;
  m_Commands.pauseTransfer(m_Kind == TransferKind::DownloadIndex);
  m_Host.setMayEndSession(true);
}

void CTransferSocket::onDownloadClosed() {
  // The server ended the data connection before everything arrived.
  if (m_bDraining) {
    // After a pause the close is no failure, so nothing is reported and the part files stay.
    retire(m_Data);
    return;
  }
  if (m_Kind == TransferKind::Installer) {
    m_Host.showText(62301, {});
    endInstaller(false);
    return;
  }
  AbortDownload();
}

// ---- Installer -------------------------------------------------------------

bool CTransferSocket::StartInstaller(uint32_t Port, uint64_t Size, const std::string &Host,
                                     const std::string &Path, std::function<void(bool)> Done) {
  // When this returns false, Done has not been called and the session is still barred, so the
  // caller has to end the attempt itself.
  m_Retired.clear();
  m_Host.setMayEndSession(false);
  m_InstallerDone = std::move(Done);
  m_bDraining = m_bBusy = false;
  m_HostName = Host;
  m_Base = Path;
  m_Total = int64_t(Size);
  m_Done = 0;
  m_Created.clear();
  m_Kind = TransferKind::Installer;
  progress();
  // Room for the installer and some to spare on the folder's disk.
  const size_t Slash = Path.find_last_of('\\');
  // The check needs a folder in the path and a disk that answers; otherwise it is skipped and a
  // full disk shows up as a failed write. An installer of 10000000 bytes needs 14194304 free.
  ULARGE_INTEGER Free{};
  if (Slash != std::string::npos &&
      GetDiskFreeSpaceEx(Path.substr(0, Slash + 1).c_str(), &Free, nullptr, nullptr) &&
      Free.QuadPart < Size + 4194304) {
    m_Host.showText(62094, {});
    return false;
  }
  // A program this computer may run: created without any access for others
  // (no everyone-access descriptor), in a folder of its user's.
  m_File = CreateFile(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (m_File == INVALID_HANDLE_VALUE) {
    m_Host.showText(62302, {});
    return false;
  }
  m_Created.push_back(Path);
  m_Expected = int64_t(Size);
  m_Received = 0;
  if (Port == 0 || !connectData(m_Data, Port))
    return false;
  m_Data->Readable = [this] { onDownloadReadable(); };
  m_Data->Closed = [this] { onDownloadClosed(); };
  // Nothing will arrive for a size of zero, so the end is reported here. Done then runs before
  // this method returns.
  if (m_Expected == 0)
    endInstaller(true);
  return true;
}

void CTransferSocket::endInstaller(bool Whole) {
  m_Kind = TransferKind::None;
  retire(m_Data);
  if (m_File != INVALID_HANDLE_VALUE)
    CloseHandle(m_File);
  m_File = INVALID_HANDLE_VALUE;
  // Only an incomplete installer is deleted. For a whole one the list is just cleared, and the
  // file is already closed when Done is told about it.
  if (!Whole)
    deleteCreatedFiles();
  m_Created.clear();
  m_Host.setMayEndSession(true);
  m_Host.copyFinished(true, Whole, m_Base);
  // The callback is taken out before it is called, so it runs once at most and may itself start
  // another installer.
  if (auto Done = std::exchange(m_InstallerDone, nullptr))
    Done(Whole);
}

// ---- Upload ----------------------------------------------------------------

bool CTransferSocket::StartUpload(uint32_t MoviePort, uint32_t IndexPort, const std::string &Host,
                                  const std::string &BasePath) {
  m_Retired.clear();
  m_Host.setMayEndSession(false);
  m_HostName = Host;
  m_Base = BasePath;
  m_MoviePort = MoviePort;
  m_IndexPort = IndexPort;
  std::unique_ptr<TapeFileInfo> Record;
  // The record supplies the sizes, so nothing is sent without it. Unlike StartDownload, both false
  // results of this method have already been reported through copyFinished.
  if (ReadTapeFile(m_Base + RecordSuffix, Record) != 0) {
    m_Host.setMayEndSession(true);
    m_Host.copyFinished(false, false, m_Base);
    return false;
  }
  m_Total = Record->MovieSize + Record->IndexSize;
  m_Done = 0;
  progress();
  m_bUploadEnded = false;
  m_MovieSender = std::make_unique<Sender>();
  m_IndexSender = std::make_unique<Sender>();
  m_IndexSender->Index = true;
  m_Kind = TransferKind::UploadMovie;
  if (startSender(*m_MovieSender, MoviePort))
    return true;
  senderEnded(*m_MovieSender, false);
  return false;
}

// Connects, opens the source and arms the notifications. On false the caller passes the sender to
// senderEnded, which closes whatever was opened.
bool CTransferSocket::startSender(Sender &S, uint32_t Port) {
  if (!connectData(S.Socket, Port))
    return false;
  if (S.Index) {
    const std::string Index = m_Base + IndexSuffix;
    S.File = CreateFile(Index.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (S.File == INVALID_HANDLE_VALUE)
      return false;
    // The index size comes from the file on disk, the movie size from the capsule's record.
    S.Total = std::max<int64_t>(0, fileBytes(Index));
  } else {
    std::unique_ptr<TapeFileInfo> Record;
    if (ReadTapeFile(m_Base + RecordSuffix, Record) != 0)
      return false;
    SegmentOpenParams P;
    P.BasePath = m_Base;
    P.FlagsAndAttributes = FILE_FLAG_SEQUENTIAL_SCAN;
    P.ExpectedSize = uint64_t(std::max<int64_t>(0, Record->MovieSize));
    if (!S.Movie.Open(P))
      return false;
    S.Movie.FirstName();
    S.Total = Record->MovieSize;
  }
  S.Sent = 0;
  S.Fill = S.Position = 0;
  // The pointer stays good because senders are replaced only by a new StartUpload, which first
  // frees the retired sockets.
  Sender *Self = &S;
  S.Socket->Writable = [this, Self] { onWritable(*Self); };
  S.Socket->Closed = [this, Self] { senderEnded(*Self, false); };
  if (S.Total == 0)
    senderEnded(S, true);
  else
    S.Socket->AsyncSelect(FD_WRITE | FD_CLOSE); // the first notification comes at once
  return true;
}

void CTransferSocket::onWritable(Sender &S) {
  if (S.Busy || S.Stopped || !S.Socket)
    return;
  S.Busy = true;
  // Each path through the body returns, so one notification sends at most one chunk. The code
  // after the loop is reached on the notification that finds everything sent.
  while (S.Sent < S.Total) {
    if (S.Position >= S.Fill && !S.refill()) {
      senderEnded(S, false); // the source ended before its size
      return;
    }
    // The last bound stops at the announced total even if the source has grown since.
    const size_t Count = std::min({SendChunk, S.Fill - S.Position, size_t(S.Total - S.Sent)});
    const int Sent = S.Socket->CAsyncSocket::Send(S.Buffer.data() + S.Position, int(Count));
    if (Sent == SOCKET_ERROR) {
      // A full send buffer leaves Position unchanged, so the same bytes are offered again on the
      // next notification.
      if (CAsyncSocket::GetLastError() != WSAEWOULDBLOCK) {
        senderEnded(S, false);
        return;
      }
      S.Busy = false; // the next notification goes on
      return;
    }
    // Send may take fewer bytes than offered; counting only those lets the rest go out next time.
    S.Position += size_t(Sent);
    S.Sent += Sent;
    m_Done += Sent;
    progress();
    if (m_Host.copyCancelled()) {
      AbortUpload(); // the sender stays busy: it is stopped
      return;
    }
    // One chunk per notification, so the user interface keeps its turn.
    S.Busy = false;
    // Winsock gives no further FD_WRITE after a successful send until a send would block.
    // Selecting again asks for a new one, and without it the upload would stall after this chunk.
    S.Socket->AsyncSelect(FD_WRITE | FD_CLOSE);
    return;
  }
  S.Busy = false;
  senderEnded(S, true);
}

// Called for success and failure alike, and only the first call for a sender counts. A whole movie
// leads on to the index; a whole index closes the transfer on the server.
void CTransferSocket::senderEnded(Sender &S, bool Complete) {
  if (S.Stopped)
    return;
  S.closeSource();
  S.Stopped = true;
  if (!Complete) {
    retire(S.Socket);
    // The exchange lets only one failure reach the host, whichever sender it comes from.
    if (!std::exchange(m_bUploadEnded, true))
      endUpload();
    return;
  }
  if (!S.Index) {
    retire(S.Socket);
    m_Kind = TransferKind::UploadIndex;
    if (!startSender(*m_IndexSender, m_IndexPort))
      senderEnded(*m_IndexSender, false);
    return;
  }
  retire(S.Socket);
  m_bUploadEnded = true;
  // The server is told the bytes sent in both parts: 5000 of movie and 40 of index give 5040. No
  // copyFinished is called on this path.
  m_Commands.writeCloseTransfer(m_MovieSender->Sent + m_IndexSender->Sent);
  m_Kind = TransferKind::None;
  m_Host.setMayEndSession(true);
}

// A sender failed or its connection closed: the upload ends without a close
// of the capsule; the server's own time-out deletes what it received.
void CTransferSocket::endUpload() {
  m_Kind = TransferKind::None;
  m_Host.setMayEndSession(true);
  m_Host.copyFinished(false, false, m_Base);
}

void CTransferSocket::stopSender(Sender &S) {
  S.closeSource();
  // Stopped is set before the socket is closed, so a late close notification is not taken for a
  // failed upload.
  S.Stopped = true;
  retire(S.Socket);
}

void CTransferSocket::AbortUpload() {
  // Read before the state is cleared: the closing command may be sent only if an upload was
  // running. The senders may be null when none was ever started.
  const bool Running = m_Kind == TransferKind::UploadMovie || m_Kind == TransferKind::UploadIndex;
  if (m_File != INVALID_HANDLE_VALUE)
    CloseHandle(m_File);
  m_File = INVALID_HANDLE_VALUE;
  for (Sender *S : {m_MovieSender.get(), m_IndexSender.get()})
    if (S)
      stopSender(*S);
  m_bUploadEnded = true;
  if (Running)
    m_Commands.writeCloseTransfer(0); // the server deletes the capsule
  m_Kind = TransferKind::None;
  m_bBusy = false;
  m_Host.setMayEndSession(true);
}

} // namespace roamview
