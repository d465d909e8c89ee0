// Drive letters seen from programs: types, volume information, free space.
#include "platform/kernel/drives.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/drives.h"
#include "platform/kernel/internal/paths.h"

#include <cctype>
#include <cstring>

using namespace tavisk::kernel;

// The drive a root path ("C:\", "C:" or "C:/") names; null root: the current
// directory's drive. Nullopt for anything else.
static std::optional<char> rootLetter(LPCSTR Root) {
  // A null root takes the first three characters of the current directory, so "D:\work" becomes
  // "D:\" and passes the same tests as a caller's text. A caller's own "D:\work" is too long and
  // is refused.
  std::string Text = Root ? std::string(Root) : currentSuiteDirectory().substr(0, 3);
  if (Text.size() < 2 || Text.size() > 3 || !std::isalpha(static_cast<unsigned char>(Text[0])) || Text[1] != ':')
    return std::nullopt;
  if (Text.size() == 3 && Text[2] != '\\' && Text[2] != '/')
    return std::nullopt;
  // Upper case, so "c:" and "C:" look up the same drive.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(Text[0])));
}

UINT GetDriveType(LPCSTR lpRootPathName) {
  std::optional<char> Letter = rootLetter(lpRootPathName);
  // A malformed root and a letter without a drive get the same answer, and no last error is set
  // here.
  if (!Letter)
    return DRIVE_NO_ROOT_DIR;
  std::optional<Drive> D = findDrive(*Letter);
  return D ? D->Type : DRIVE_NO_ROOT_DIR;
}

DWORD GetLogicalDrives(void) {
  // Bit 0 stands for A, so drives C and D give 0xC. The shift relies on letters being upper case.
  DWORD Mask = 0;
  for (const Drive &D : listDrives())
    Mask |= 1u << (D.Letter - 'A');
  return Mask;
}

DWORD GetLogicalDriveStrings(DWORD nBufferLength, LPSTR lpBuffer) {
  // Drives C and D make 8 bytes of text. A buffer of 9 is filled and 8 returned; a smaller or null
  // one is left untouched and 9 returned, so a result above nBufferLength means nothing was
  // written.
  std::string Text;
  for (const Drive &D : listDrives())
    Text += std::string{D.Letter, ':', '\\', '\0'};
  // Each "X:\" with its NUL, then one more NUL; the count leaves out the last.
  if (!lpBuffer || Text.size() + 1 > nBufferLength)
    return static_cast<DWORD>(Text.size() + 1);
  // The text holds a NUL after each root, so it is copied by its size; a string copy would stop
  // after the first drive.
  std::memcpy(lpBuffer, Text.data(), Text.size());
  lpBuffer[Text.size()] = '\0';
  return static_cast<DWORD>(Text.size());
}

// A null buffer means the caller does not want this name and counts as success. Size includes the
// NUL: a label of 4 characters needs 5, and a shorter buffer stays unwritten.
static bool copyName(const std::string &Text, LPSTR Buffer, DWORD Size) {
  if (!Buffer)
    return true;
  if (Text.size() + 1 > Size) {
    SetLastError(ERROR_BAD_LENGTH);
    return false;
  }
  std::memcpy(Buffer, Text.c_str(), Text.size() + 1);
  return true;
}

BOOL GetVolumeInformation(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                          LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength, LPDWORD lpFileSystemFlags,
                          LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
  std::optional<char> Letter = rootLetter(lpRootPathName);
  // The root must be given with its backslash ("C:\").
  if (!Letter || (lpRootPathName && std::strlen(lpRootPathName) != 3)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  std::optional<Drive> D = findDrive(*Letter);
  if (!D) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  bool Cd = D->Type == DRIVE_CDROM;
  std::string FileSystem;
  // The steps run in order and stop at the first failure, so the label may already be in its
  // buffer when the file system's name does not fit.
  if (!driveFileSystemName(*D, FileSystem) || !copyName(D->Label, lpVolumeNameBuffer, nVolumeNameSize) ||
      !copyName(FileSystem, lpFileSystemNameBuffer, nFileSystemNameSize))
    return FALSE;
  if (lpVolumeSerialNumber)
    *lpVolumeSerialNumber = D->Serial;
  if (lpMaximumComponentLength)
    *lpMaximumComponentLength = 255;
  if (lpFileSystemFlags)
    *lpFileSystemFlags = Cd ? (FILE_CASE_SENSITIVE_SEARCH | FILE_READ_ONLY_VOLUME)
                            : (FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK);
  return TRUE;
}

// The drive of a folder path; null path: the current directory's.
static std::optional<Drive> driveOfFolder(LPCSTR Folder) {
  // The temporary string behind c_str() lives to the end of this full expression, long enough for
  // the call.
  std::optional<ResolvedPath> R = resolveSuitePath(Folder ? Folder : currentSuiteDirectory().c_str());
  if (!R)
    return std::nullopt;
  if (!R->Exists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  if (!R->isDirectory()) {
    SetLastError(ERROR_DIRECTORY);
    return std::nullopt;
  }
  return R->OnDrive;
}

BOOL GetDiskFreeSpaceEx(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                        PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  std::optional<Drive> D = driveOfFolder(lpDirectoryName);
  if (!D)
    return FALSE;
  uint64_t Free = 0, Total = 0;
  if (!driveSpace(*D, Free, Total))
    return FALSE;
  // The caller's share and the drive's free space are the same number here; no per-user limit is
  // applied.
  if (lpFreeBytesAvailableToCaller)
    lpFreeBytesAvailableToCaller->QuadPart = Free;
  if (lpTotalNumberOfBytes)
    lpTotalNumberOfBytes->QuadPart = Total;
  if (lpTotalNumberOfFreeBytes)
    lpTotalNumberOfFreeBytes->QuadPart = Free;
  return TRUE;
}

BOOL GetDiskFreeSpace(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                      LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters) {
  // Despite the parameter's name, an existing folder below the root works too, as in
  // GetDiskFreeSpaceEx.
  std::optional<Drive> D = driveOfFolder(lpRootPathName);
  if (!D)
    return FALSE;
  uint64_t Free = 0, Total = 0;
  if (!driveSpace(*D, Free, Total))
    return FALSE;
  // Clusters of 8 sectors of 512 bytes; counts past 32 bits are capped.
  constexpr uint64_t Cluster = 4096;
  // Rounds down: 10000 bytes are 2 clusters. At 16 TiB the count is 2^32, which a bare cast would
  // turn into 0; the cap gives 0xFFFFFFFF.
  auto Clusters = [](uint64_t Bytes) {
    uint64_t N = Bytes / Cluster;
    return static_cast<DWORD>(N > 0xFFFFFFFFu ? 0xFFFFFFFFu : N);
  };
  // Sectors per cluster times bytes per sector must stay equal to Cluster, since callers multiply
  // them with the counts to get bytes back.
  if (lpSectorsPerCluster)
    *lpSectorsPerCluster = 8;
  if (lpBytesPerSector)
    *lpBytesPerSector = 512;
  if (lpNumberOfFreeClusters)
    *lpNumberOfFreeClusters = Clusters(Free);
  if (lpTotalNumberOfClusters)
    *lpTotalNumberOfClusters = Clusters(Total);
  return TRUE;
}
