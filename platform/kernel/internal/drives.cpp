// The drive table: read from <root>/drives/drives.ini, cached per process and
// re-read when the file changes; written under a machine lock.
#include "platform/kernel/internal/drives.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/host_calls.h"
#include "platform/kernel/internal/host_io.h"
#include "platform/kernel/internal/ini.h"
#include "platform/kernel/internal/root.h"
#include "platform/kernel/internal/root_modes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tavisk::kernel {

namespace {
// Pairs each drive type the table file can hold with its spelling there. Both lookups below search
// this one list, so a type added here can be read and written alike.
struct TypeName {
  UINT Type;
  const char *Name;
};
const TypeName TypeNames[] = {
    {DRIVE_FIXED, "fixed"},
    {DRIVE_REMOVABLE, "removable"},
    {DRIVE_CDROM, "cdrom"},
    {DRIVE_REMOTE, "remote"},
};

// One parsed copy of the table, with the root and the file stamp it was read under. refresh
// compares these with the present state to decide whether the copy still holds; the inode reveals
// a file that was replaced by another of equal size and time.
struct TableCache {
  std::mutex Lock;
  std::string Root;          // the root the cache belongs to
  bool Valid = false;
  // False when the drives are the defaults for a missing file, so the file's mere appearance makes
  // the cache stale.
  bool FromFile = false;
  struct timespec Mtime = {};
  off_t Size = -1;
  ino_t Inode = 0;
  std::vector<Drive> Drives;
};
} // namespace

static TableCache &cache() {
  // Never freed, so lookups made during process exit still find a live mutex.
  static TableCache *C = new TableCache;
  return *C;
}

static std::string tablePath() { return machineRoot() + "/drives/drives.ini"; }
static std::string defaultCFolder() { return machineRoot() + "/drives/C"; }

static std::optional<UINT> typeFromName(std::string_view Name) {
  for (const TypeName &T : TypeNames)
    if (equalsNoCase(T.Name, Name))
      return T.Type;
  return std::nullopt;
}

// The null result also serves defineDrive as its test for a type that the file cannot express.
static const char *nameOfType(UINT Type) {
  for (const TypeName &T : TypeNames)
    if (T.Type == Type)
      return T.Name;
  return nullptr;
}

// A serial number that differs between letters and folders (FNV-1a), so two
// machine roots do not share their volumes' serial numbers.
static DWORD derivedSerial(char Letter, const std::string &Folder) {
  uint32_t H = 2166136261u;
  auto Mix = [&H](unsigned char C) { H = (H ^ C) * 16777619u; };
  Mix(static_cast<unsigned char>(Letter));
  for (char C : Folder)
    Mix(static_cast<unsigned char>(C));
  // A serial of 0 means "not set" in a definition, so a hash that comes out as 0 is moved to 1.
  return H ? H : 1;
}

// Puts relative folders under the machine root and strips trailing slashes, but leaves a lone "/"
// as it is. The derived serial hashes this result, so "/data" and "/data/" give the same number.
static std::string absoluteFolder(const std::string &Folder) {
  std::string Abs = (!Folder.empty() && Folder[0] == '/') ? Folder : machineRoot() + "/" + Folder;
  while (Abs.size() > 1 && Abs.back() == '/')
    Abs.pop_back();
  return Abs;
}

static Drive driveFrom(const DriveDefinition &D) {
  Drive Out;
  Out.Letter = D.Letter;
  Out.HostFolder = absoluteFolder(D.HostFolder);
  Out.Type = D.Type;
  Out.Label = D.Label;
  // Hashes the absolute folder, not the text from the table: "drives/C" reads the same in two
  // roots but must not give them the same serial.
  Out.Serial = D.Serial ? D.Serial : derivedSerial(D.Letter, Out.HostFolder);
  Out.Capacity = D.Capacity;
  return Out;
}

static std::vector<DriveDefinition> defaultDefinitions() {
  DriveDefinition C;
  C.Letter = 'C';
  C.HostFolder = "drives/C";
  DriveDefinition Z;
  Z.Letter = 'Z';
  Z.HostFolder = "/";
  return {C, Z};
}

static std::vector<DriveDefinition> parseTable(const std::string &Bytes) {
  std::vector<DriveDefinition> Out;
  IniDocument Doc(Bytes);
  for (const std::string &Section : Doc.sections()) {
    // Sections not named by a single letter are ignored. The cast matters because isalpha is
    // undefined for negative char values.
    if (Section.size() != 1 || !std::isalpha(static_cast<unsigned char>(Section[0])))
      continue;
    DriveDefinition D;
    D.Letter = static_cast<char>(std::toupper(static_cast<unsigned char>(Section[0])));
    D.HostFolder = Doc.value(Section, "Path").value_or("");
    if (D.HostFolder.empty())
      continue;
    // A missing or unknown type name counts as fixed, so a misspelt type does not lose the drive.
    D.Type = typeFromName(Doc.value(Section, "Type").value_or("fixed")).value_or(DRIVE_FIXED);
    D.Label = Doc.value(Section, "Label").value_or("");
    // Text that is not hexadecimal reads as 0, and driveFrom then derives a serial.
    D.Serial = static_cast<DWORD>(std::strtoul(Doc.value(Section, "Serial").value_or("0").c_str(), nullptr, 16));
    D.Capacity = std::strtoull(Doc.value(Section, "Capacity").value_or("0").c_str(), nullptr, 10);
    Out.push_back(D);
  }
  return Out;
}

// Builds the document from the definitions alone, so comments, unknown keys and sections that
// parseTable skipped do not survive an update.
static std::string formatTable(const std::vector<DriveDefinition> &Defs) {
  IniDocument Doc;
  char Hex[16];
  for (const DriveDefinition &D : Defs) {
    std::string Section(1, D.Letter);
    Doc.set(Section, "Path", D.HostFolder);
    Doc.set(Section, "Type", nameOfType(D.Type));
    Doc.set(Section, "Label", D.Label);
    // Writes a derived serial out in full, so that the drive keeps its number if the root folder
    // later moves.
    std::snprintf(Hex, sizeof Hex, "%08X", D.Serial ? D.Serial : derivedSerial(D.Letter, absoluteFolder(D.HostFolder)));
    Doc.set(Section, "Serial", Hex);
    Doc.set(Section, "Capacity", std::to_string(D.Capacity));
  }
  return Doc.bytes();
}

// Parent first, then child, both for the owner only. The results are not checked because a folder
// that already exists makes mkdir fail too.
static void ensureDefaultCFolder() {
  std::string Drives = machineRoot() + "/drives";
  hostCalls().mkdir(Drives.c_str(), 0700);
  hostCalls().mkdir(defaultCFolder().c_str(), 0700);
}

// Brings the cache up to date with the file; call with the cache locked.
static void refresh(TableCache &C) {
  std::string Root = machineRoot();
  struct stat St;
  // The stamp is taken before the file is read. If the file changes in between, the cache holds
  // new content under an old stamp and is simply read again next time; the other order could keep
  // stale content.
  bool Exists = hostCalls().stat(tablePath().c_str(), &St) == 0;
  if (C.Valid && C.Root == Root && C.FromFile == Exists &&
      (!Exists || (St.st_mtim.tv_sec == C.Mtime.tv_sec && St.st_mtim.tv_nsec == C.Mtime.tv_nsec &&
                   St.st_size == C.Size && St.st_ino == C.Inode)))
    return;
  std::vector<DriveDefinition> Defs;
  std::string Bytes;
  if (Exists && readHostFile(tablePath(), Bytes) == 0) {
    Defs = parseTable(Bytes);
  } else {
    Defs = defaultDefinitions();
    ensureDefaultCFolder();
  }
  C.Drives.clear();
  for (const DriveDefinition &D : Defs)
    C.Drives.push_back(driveFrom(D));
  std::sort(C.Drives.begin(), C.Drives.end(), [](const Drive &A, const Drive &B) { return A.Letter < B.Letter; });
  C.Root = Root;
  C.Valid = true;
  C.FromFile = Exists;
  if (Exists) {
    C.Mtime = St.st_mtim;
    C.Size = St.st_size;
    C.Inode = St.st_ino;
  }
}

// Returns a copy, so the caller can use the list after the lock is released and a later refresh
// cannot change it.
std::vector<Drive> listDrives() {
  TableCache &C = cache();
  std::lock_guard<std::mutex> Guard(C.Lock);
  refresh(C);
  return C.Drives;
}

std::optional<Drive> findDrive(char Letter) {
  // The table holds upper-case letters, so 'c' has to become 'C' before the comparison.
  Letter = static_cast<char>(std::toupper(static_cast<unsigned char>(Letter)));
  TableCache &C = cache();
  std::lock_guard<std::mutex> Guard(C.Lock);
  refresh(C);
  for (const Drive &D : C.Drives)
    if (D.Letter == Letter)
      return D;
  return std::nullopt;
}

// Read-modify-write of the table under the machine lock.
template <class Change> static DWORD updateTable(Change &&Apply) {
  // Held from before the read until the function returns. Otherwise two processes could read the
  // same table, and the second write would lose the first one's change.
  MachineLock Lock("drives");
  std::string Bytes;
  std::vector<DriveDefinition> Defs;
  // A missing file starts from the defaults, so the first drive defined on a new machine is
  // written along with C and Z. On other errors the function gives up, so that a table it cannot
  // read is not overwritten with defaults.
  int Err = readHostFile(tablePath(), Bytes);
  if (Err == 0)
    Defs = parseTable(Bytes);
  else if (Err == ENOENT)
    Defs = defaultDefinitions();
  else
    return errorFromErrno(Err);
  // A nonzero code from Apply ends the update before anything is written.
  if (DWORD Code = Apply(Defs))
    return Code;
  std::sort(Defs.begin(), Defs.end(), [](const DriveDefinition &A, const DriveDefinition &B) {
    return A.Letter < B.Letter;
  });
  std::string Drives = machineRoot() + "/drives";
  hostCalls().mkdir(Drives.c_str(), 0700);
  if (int E = replaceHostFile(tablePath(), formatTable(Defs)))
    return errorFromErrno(E, MissingIs::Path);
  TableCache &C = cache();
  std::lock_guard<std::mutex> Guard(C.Lock);
  // Makes this process read the file again at its next lookup without relying on the stamp; other
  // processes notice the change through refresh.
  C.Valid = false;
  return ERROR_SUCCESS;
}

// Checks the definition and its folder before updateTable takes the machine lock, so bad input
// never touches the table. An existing drive with the same letter is replaced.
DWORD defineDrive(const DriveDefinition &Definition) {
  DriveDefinition D = Definition;
  if (!std::isalpha(static_cast<unsigned char>(D.Letter)))
    return ERROR_INVALID_DRIVE;
  D.Letter = static_cast<char>(std::toupper(static_cast<unsigned char>(D.Letter)));
  if (!nameOfType(D.Type) || D.HostFolder.empty())
    return ERROR_INVALID_PARAMETER;
  // Keep the table's lines one per value: a folder or label with a line break
  // would smuggle keys into the table.
  for (const std::string *Text : {&D.HostFolder, &D.Label})
    if (Text->find_first_of("\r\n") != std::string::npos)
      return ERROR_INVALID_PARAMETER;
  std::string Folder = absoluteFolder(D.HostFolder);
  struct stat St;
  if (hostCalls().stat(Folder.c_str(), &St) != 0) {
    // Only fixed and removable drives get their folder made; the folder of a CD or remote drive
    // must exist already.
    if (D.Type != DRIVE_FIXED && D.Type != DRIVE_REMOVABLE)
      return ERROR_PATH_NOT_FOUND;
    // Makes each level in turn: "/a/b" tries "/a", then "/a/b". Starting at 1 skips the leading
    // slash. Levels that exist fail harmlessly, and the stat that follows decides whether the
    // whole path is there.
    for (size_t Pos = 1; Pos <= Folder.size(); ++Pos)
      if (Pos == Folder.size() || Folder[Pos] == '/')
        hostCalls().mkdir(Folder.substr(0, Pos).c_str(), creationMode(Folder.substr(0, Pos), true));
    if (hostCalls().stat(Folder.c_str(), &St) != 0)
      return ERROR_PATH_NOT_FOUND;
  }
  if (!S_ISDIR(St.st_mode))
    return ERROR_DIRECTORY;
  return updateTable([&D](std::vector<DriveDefinition> &Defs) -> DWORD {
    std::erase_if(Defs, [&D](const DriveDefinition &Old) { return Old.Letter == D.Letter; });
    Defs.push_back(D);
    return ERROR_SUCCESS;
  });
}

DWORD removeDrive(char Letter) {
  Letter = static_cast<char>(std::toupper(static_cast<unsigned char>(Letter)));
  return updateTable([Letter](std::vector<DriveDefinition> &Defs) -> DWORD {
    // Removing a letter that is not in the table gives an error, which also keeps updateTable from
    // rewriting the file.
    size_t Removed = std::erase_if(Defs, [Letter](const DriveDefinition &D) { return D.Letter == Letter; });
    return Removed ? ERROR_SUCCESS : ERROR_INVALID_DRIVE;
  });
}

DWORD writeDefaultDrives() {
  ensureDefaultCFolder();
  return updateTable([](std::vector<DriveDefinition> &Defs) -> DWORD {
    // Discards the definitions just read, so drives added earlier are gone afterwards.
    Defs = defaultDefinitions();
    return ERROR_SUCCESS;
  });
}

// ---- Space -----------------------------------------------------------------

static uint64_t bytesUnder(const std::string &Folder, int Depth) {
  if (Depth > 64)
    return 0; // a loop of bind mounts; stop rather than recurse forever
  DIR *Dir = hostCalls().opendir(Folder.c_str());
  // A folder that cannot be opened counts as empty, so the sum can be lower than the real use but
  // the call still succeeds.
  if (!Dir)
    return 0;
  uint64_t Sum = 0;
  while (struct dirent *E = hostCalls().readdir(Dir)) {
    std::string_view Name = E->d_name;
    // stat follows links, so a link counted here could add files outside the drive or count the
    // same ones twice.
    if (Name == "." || Name == ".." || E->d_type == DT_LNK)
      continue;
    std::string Path = Folder + "/" + E->d_name;
    struct stat St;
    if (hostCalls().stat(Path.c_str(), &St) != 0)
      continue;
    // Adds file lengths, not allocated blocks: a sparse file counts in full, and a file with two
    // hard links counts twice.
    if (S_ISDIR(St.st_mode))
      Sum += bytesUnder(Path, Depth + 1);
    else if (S_ISREG(St.st_mode))
      Sum += static_cast<uint64_t>(St.st_size);
  }
  hostCalls().closedir(Dir);
  return Sum;
}

const char *fileSystemNameOfType(long long Type) {
  switch (Type) {
  case 0x4d44: // vfat, msdos
    return "FAT32";
  case 0x2011BAB0: // exfat
    return "exFAT";
  default:
    return "NTFS";
  }
}

bool driveFileSystemName(const Drive &D, std::string &Name) {
  if (D.Type == DRIVE_CDROM) {
    Name = "CDFS";
    return true;
  }
  // A drive's folder that is not made yet lies on its parent's file system.
  std::string Folder = D.HostFolder;
  long long Type = hostCalls().fileSystemType(Folder.c_str());
  // Climbs one folder at a time while the path is missing: "/a/b/c", "/a/b", "/a", "/". Any other
  // error ends the climb at once. errno must still be the one from the call just made, so nothing
  // may come between the call and this test.
  while (Type < 0 && errno == ENOENT && Folder.size() > 1) {
    const size_t Slash = Folder.find_last_of('/');
    Folder = Slash == 0 || Slash == std::string::npos ? "/" : Folder.substr(0, Slash);
    Type = hostCalls().fileSystemType(Folder.c_str());
  }
  if (Type < 0) {
    setLastErrorFromErrno(MissingIs::Path);
    return false;
  }
  Name = fileSystemNameOfType(Type);
  return true;
}

uint64_t bytesUsedOnDrive(const Drive &D) { return bytesUnder(D.HostFolder, 0); }

bool driveSpace(const Drive &D, uint64_t &Free, uint64_t &Total) {
  struct statvfs Vfs;
  if (hostCalls().statvfs(D.HostFolder.c_str(), &Vfs) != 0) {
    setLastErrorFromErrno(MissingIs::Path);
    return false;
  }
  // f_bavail leaves out blocks reserved for the superuser, and both counts are in units of
  // f_frsize: 1000 blocks of 4096 give 4096000 bytes.
  Free = static_cast<uint64_t>(Vfs.f_bavail) * Vfs.f_frsize;
  Total = static_cast<uint64_t>(Vfs.f_blocks) * Vfs.f_frsize;
  if (D.readOnly())
    Free = 0;
  if (D.Capacity) {
    // Walks the whole folder on each call, so a capped drive costs more to ask about than one
    // without a cap.
    uint64_t Used = bytesUsedOnDrive(D);
    // Compares first because the unsigned difference would wrap. With a capacity of 100, 30 used
    // leaves 70 and 120 used leaves 0; the host's own free space can lower the result further.
    uint64_t Room = Used >= D.Capacity ? 0 : D.Capacity - Used;
    Free = std::min(Free, Room);
    Total = D.Capacity;
  }
  return true;
}

} // namespace tavisk::kernel
