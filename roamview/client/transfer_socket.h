// CTransferSocket: the data side of capsule copies. A download receives the
// capsule's index, then its movie, on the data connections the server
// opened for it and writes the local capsule files; an upload sends the
// local movie files, then the index. The command side (which request comes
// next) is the server client's.
//
// A download writes into files of its own (".part" names beside the base
// path) and gives them their names only once everything arrived, the
// capsule record last: a copy cut short by a kill, a cancel or the server
// leaves no file that looks complete, and a copy that is given up deletes
// only what it made itself.
#pragma once

#include "roamview/client/server_session.h"
#include "roamview/store/segmented_file.h"

#include "platform/kernel/kernel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace roamview {

class ServerClientHost;

enum class TransferKind : int {
  None = 0,
  UploadMovie = 1,
  UploadIndex = 2,
  DownloadMovie = 3,
  DownloadIndex = 4,
  Installer = 5,
};

// The suffixes of the local capsule files.
inline constexpr const char *RecordSuffix = ".SDB";
inline constexpr const char *IndexSuffix = ".SSX";
inline constexpr const char *SummarySuffix = ".SCX";
// What a download writes into until it is complete.
inline constexpr const char *PartSuffix = ".part";

// The bytes of a local capsule's movie files (".MPG" and every ".SMG" after
// it) and its index file; -1 when there is no movie file.
int64_t LocalCapsuleBytes(const std::string &BasePath);

class CTransferSocket {
public:
  static constexpr size_t ReadSize = 0x80000;   // what one read asks for at most
  static constexpr size_t SendChunk = 0x20000;  // what one send hands over at most

  CTransferSocket(CServerSession &Commands, ServerClientHost &Host);
  ~CTransferSocket();
  CTransferSocket(const CTransferSocket &) = delete;
  CTransferSocket &operator=(const CTransferSocket &) = delete;

  bool StartDownload(uint32_t MoviePort, uint32_t IndexPort, const ServerCapsuleInfo &Info,
                     const std::string &Host, const std::string &BasePath);
  // Gives a download up: the data connection closed, the capsule closed on
  // the server, the files this copy made deleted.
  void AbortDownload();
  // Cancel: what still arrives is drained and the server is asked to pause;
  // its reply ends the copy with AbortDownload.
  void StopDownload();

  bool StartUpload(uint32_t MoviePort, uint32_t IndexPort, const std::string &Host, const std::string &BasePath);
  void AbortUpload();

  // The installer of a newer player into Path, a new file its user's alone;
  // Done hears whether it arrived whole (a failed one is deleted).
  bool StartInstaller(uint32_t Port, uint64_t Size, const std::string &Host, const std::string &Path,
                      std::function<void(bool)> Done);

  TransferKind kind() const { return m_Kind; }
  bool draining() const { return m_bDraining; }
  int64_t done() const { return m_Done; }

private:
  class DataSocket;
  struct Sender;

  // Download.
  void onDownloadReadable();
  void onDownloadClosed();
  bool writeReceived(const uint8_t *Bytes, size_t Count);
  bool startMoviePart();
  void finishDownload();
  bool commitDownload();
  void deleteCreatedFiles();
  void endInstaller(bool Whole);
  // Upload.
  bool startSender(Sender &S, uint32_t Port);
  void onWritable(Sender &S);
  void senderEnded(Sender &S, bool Complete);
  void endUpload();
  void stopSender(Sender &S);

  void progress();
  bool connectData(std::unique_ptr<DataSocket> &Socket, uint32_t Port);
  void retire(std::unique_ptr<DataSocket> &Socket);

  CServerSession &m_Commands;
  ServerClientHost &m_Host;
  TransferKind m_Kind = TransferKind::None;
  bool m_bBusy = false, m_bDraining = false, m_bUploadEnded = false;
  std::vector<uint8_t> m_Buffer = std::vector<uint8_t>(ReadSize);
  std::unique_ptr<DataSocket> m_Data;
  HANDLE m_File = INVALID_HANDLE_VALUE;
  CSegmentedFile m_MovieSet;
  ServerCapsuleInfo m_Info;
  std::vector<uint8_t> m_Header; // the first bytes of the index: the capsule header
  int64_t m_Expected = 0, m_Received = 0;
  int64_t m_Total = 0, m_Done = 0;
  uint32_t m_MoviePort = 0, m_IndexPort = 0;
  std::string m_HostName, m_Base;
  std::vector<std::string> m_Created; // files this copy made, in the order made
  std::unique_ptr<Sender> m_MovieSender, m_IndexSender;
  std::vector<std::unique_ptr<DataSocket>> m_Retired;
  std::function<void(bool)> m_InstallerDone;
};

} // namespace roamview
