// Suite paths: normalising, matching against the host without regard to case,
// the way back from host paths, and the current directory.
//
// Divisions, in order: names; normalising; the current directory; resolving
// to host paths; host paths back to suite paths.
#include "platform/kernel/internal/paths.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/host_calls.h"
#include "platform/kernel/internal/ini.h"
#include "platform/kernel/internal/root.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace tavisk::kernel {

// ---- Names -----------------------------------------------------------------

static char upperAscii(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }

// Orders names by their upper-case form, so '_' sorts after the letters. The unsigned comparison
// puts bytes from 0x80 up after ASCII, and a name that is a prefix of another comes first.
bool lessNoCase(std::string_view A, std::string_view B) {
  size_t N = std::min(A.size(), B.size());
  for (size_t I = 0; I < N; ++I) {
    unsigned char X = static_cast<unsigned char>(upperAscii(A[I]));
    unsigned char Y = static_cast<unsigned char>(upperAscii(B[I]));
    if (X != Y)
      return X < Y;
  }
  return A.size() < B.size();
}

bool hasInvalidNameCharacter(std::string_view Name) {
  for (char C : Name) {
    // With a signed char, the bytes of non-ASCII characters would be negative and fail the test
    // for control characters.
    unsigned char U = static_cast<unsigned char>(C);
    if (U < 32 || C == '<' || C == '>' || C == ':' || C == '"' || C == '|' || C == '?' || C == '*')
      return true;
  }
  return false;
}

// The drive root comes out as "C:\" and names follow without a closing separator, so
// TrailingSeparator is not reflected in the text.
std::string SuitePath::text() const {
  std::string Out{Letter, ':', '\\'};
  for (size_t I = 0; I < Names.size(); ++I) {
    if (I)
      Out += '\\';
    Out += Names[I];
  }
  return Out;
}

// Relies on ParentExists describing the folder that holds the last name, as resolveSuitePath
// leaves it.
DWORD ResolvedPath::missingError() const { return ParentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND; }

// ---- Normalising -----------------------------------------------------------

static bool isSeparator(char C) { return C == '\\' || C == '/'; }

// Adds the names of Rest to those already there, resolving "." and ".." as text without asking the
// host. Runs of separators count as one, and ".." at the root is dropped: "a\\.\b\..\c" adds a and
// c.
static void appendNames(std::vector<std::string> &Names, std::string_view Rest) {
  size_t Pos = 0;
  while (Pos < Rest.size()) {
    while (Pos < Rest.size() && isSeparator(Rest[Pos]))
      ++Pos;
    size_t End = Pos;
    while (End < Rest.size() && !isSeparator(Rest[End]))
      ++End;
    std::string_view Name = Rest.substr(Pos, End - Pos);
    Pos = End;
    if (Name.empty() || Name == ".")
      continue;
    if (Name == "..") {
      if (!Names.empty())
        Names.pop_back();
      continue;
    }
    Names.emplace_back(Name);
  }
}

// The caller has checked that Path starts with a letter and a colon; those two characters are
// skipped without a test.
static std::optional<SuitePath> parseAbsolute(std::string_view Path) {
  SuitePath Out;
  Out.Letter = upperAscii(Path[0]);
  appendNames(Out.Names, Path.substr(2));
  return Out;
}

// Turns any accepted spelling into a drive letter and a list of names, without checking that the
// drive or the names exist. On failure it sets the last error and returns nullopt.
std::optional<SuitePath> fullSuitePath(std::string_view Path) {
  // The "\\?\" prefix has to go before the network path test below, which would otherwise reject
  // it for its two leading separators.
  if (Path.size() >= 4 && isSeparator(Path[0]) && isSeparator(Path[1]) && Path[2] == '?' && isSeparator(Path[3]))
    Path.remove_prefix(4);
  if (Path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  if (Path.size() >= 2 && isSeparator(Path[0]) && isSeparator(Path[1])) {
    SetLastError(ERROR_BAD_PATHNAME); // network paths have no drive here
    return std::nullopt;
  }
  bool HasDrive = Path.size() >= 2 && Path[1] == ':';
  if (HasDrive && !std::isalpha(static_cast<unsigned char>(Path[0]))) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  std::optional<SuitePath> Full;
  if (HasDrive && Path.size() >= 3 && isSeparator(Path[2])) {
    Full = parseAbsolute(Path);
  } else {
    // The current directory is kept as a full path with drive and separator, so this nested call
    // takes the branch above and does not recurse further.
    std::optional<SuitePath> Base = fullSuitePath(currentSuiteDirectory());
    if (!Base)
      return std::nullopt;
    std::string_view Rest = Path;
    if (HasDrive) {
      char Letter = upperAscii(Path[0]);
      Rest = Path.substr(2);
      // With C:\A current, "C:x" is C:\A\x, but "D:x" is D:\x: no current folder is remembered for
      // other drives.
      if (Base->Letter != Letter) {
        Base->Letter = Letter;
        Base->Names.clear();
      }
    } else if (isSeparator(Path[0])) {
      // A leading separator without a drive means the root of the current drive: "\x" is C:\x when
      // C:\A is current.
      Base->Names.clear();
    }
    appendNames(Base->Names, Rest);
    Full = std::move(Base);
  }
  Full->TrailingSeparator = isSeparator(Path.back());
  // The last name loses trailing dots and blanks, as the platform's file
  // systems store it ("name." is "name").
  if (!Full->Names.empty() && !Full->TrailingSeparator) {
    std::string &Last = Full->Names.back();
    while (!Last.empty() && (Last.back() == '.' || Last.back() == ' '))
      Last.pop_back();
    // A last name made of dots and blanks alone, such as "...", vanishes, and the path then names
    // its folder.
    if (Last.empty())
      Full->Names.pop_back();
  }
  return Full;
}

// ---- The current directory -------------------------------------------------

namespace {
struct CurrentDirectory {
  std::mutex Lock;
  std::string Root; // the machine root the value belongs to
  std::string Suite;
};
} // namespace

static CurrentDirectory &currentDirectory() {
  static CurrentDirectory *C = new CurrentDirectory;
  return *C;
}

static std::string hostWorkingFolder() {
  char Buf[PATH_MAX];
  if (!hostCalls().getcwd(Buf, sizeof Buf))
    return "/";
  return Buf;
}

// Returns the kept value while the machine root is the same, and otherwise derives it from the
// host's working folder. The lock is not held during the derivation, which makes host calls and
// lists the drives.
std::string currentSuiteDirectory() {
  CurrentDirectory &C = currentDirectory();
  std::string Root = machineRoot();
  {
    std::lock_guard<std::mutex> Guard(C.Lock);
    // A changed machine root makes the kept value stale, since the drives it was derived from
    // belong to the former root.
    if (C.Root == Root && !C.Suite.empty())
      return C.Suite;
  }
  std::string Suite = suitePathFromHostPath(hostWorkingFolder());
  if (Suite.empty()) {
    // No drive holds the working folder: start at the first drive's root.
    std::vector<Drive> Drives = listDrives();
    Suite = Drives.empty() ? std::string("C:\\") : std::string{Drives.front().Letter, ':', '\\'};
  }
  std::lock_guard<std::mutex> Guard(C.Lock);
  C.Root = Root;
  C.Suite = Suite;
  return Suite;
}

bool setCurrentSuiteDirectory(const ResolvedPath &Dir) {
  // The host's folder changes first, so a failed chdir leaves the kept suite path as it was.
  if (hostCalls().chdir(Dir.Host.c_str()) != 0) {
    setLastErrorFromErrno(MissingIs::Path);
    return false;
  }
  CurrentDirectory &C = currentDirectory();
  std::lock_guard<std::mutex> Guard(C.Lock);
  C.Root = machineRoot();
  C.Suite = Dir.Suite.text();
  return true;
}

// ---- Resolving to host paths -----------------------------------------------

// The host name in Folder that matches Name without regard to case, or empty.
static std::string findNoCase(const std::string &Folder, const std::string &Name) {
  DIR *Dir = hostCalls().opendir(Folder.c_str());
  if (!Dir)
    return {};
  std::string Found;
  while (struct dirent *E = hostCalls().readdir(Dir)) {
    // If several entries differ only in case, the first one readdir returns wins. A folder that
    // cannot be opened looks the same as one without a match.
    if (equalsNoCase(E->d_name, Name)) {
      Found = E->d_name;
      break;
    }
  }
  hostCalls().closedir(Dir);
  return Found;
}

static std::string joinHost(const std::string &Folder, const std::string &Name) {
  return Folder == "/" ? "/" + Name : Folder + "/" + Name;
}

// Finds the host path for a suite path and records how much of it exists. A missing file or folder
// is no failure: the result then has Exists false and a Host that could be created. Only a
// malformed path, an invalid name or an unknown drive gives nullopt. Stat describes the path only
// when Exists is true.
std::optional<ResolvedPath> resolveSuitePath(std::string_view Path) {
  std::optional<SuitePath> Full = fullSuitePath(Path);
  if (!Full)
    return std::nullopt;
  for (const std::string &Name : Full->Names) {
    if (hasInvalidNameCharacter(Name)) {
      SetLastError(ERROR_INVALID_NAME);
      return std::nullopt;
    }
  }
  std::optional<Drive> D = findDrive(Full->Letter);
  if (!D) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  ResolvedPath R;
  R.Suite = std::move(*Full);
  R.OnDrive = *D;
  R.Host = D->HostFolder;
  // Mostly the names are stored as written: one look at the whole path
  // then stands for the walk below, which looks at every folder on the way.
  if (!R.Suite.Names.empty()) {
    std::string Exact = R.Host;
    for (const std::string &Name : R.Suite.Names)
      Exact = joinHost(Exact, Name);
    if (hostCalls().stat(Exact.c_str(), &R.Stat) == 0) {
      R.Host = std::move(Exact);
      R.Exists = true;
      R.ParentExists = true;
      return R;
    }
  }
  // For a bare drive root the loop below does not run, so these values are the answer: Exists and
  // ParentExists both tell whether the drive's folder is there.
  bool FolderExists = hostCalls().stat(R.Host.c_str(), &R.Stat) == 0 && S_ISDIR(R.Stat.st_mode);
  R.Exists = FolderExists;
  R.ParentExists = FolderExists;
  for (size_t I = 0; I < R.Suite.Names.size(); ++I) {
    const std::string &Name = R.Suite.Names[I];
    bool Last = I + 1 == R.Suite.Names.size();
    // FolderExists still describes the previous step here, so after the loop ParentExists speaks
    // of the last name's folder. For C:\A\B\c.txt with B missing, the turn for B sets FolderExists
    // to false and the turn for c.txt copies that, giving "path not found". If only c.txt is
    // missing, ParentExists stays true and the error is "file not found".
    R.ParentExists = FolderExists;
    if (!FolderExists) {
      // Below a missing folder there is nothing to match, so the remaining names are added as the
      // caller spelled them.
      R.Host = joinHost(R.Host, Name);
      R.Exists = false;
      continue;
    }
    std::string Candidate = joinHost(R.Host, Name);
    // The exact spelling is tried first at each level; the folder is scanned only when that fails,
    // so an exact match beats one that differs in case.
    if (hostCalls().stat(Candidate.c_str(), &R.Stat) != 0) {
      std::string Match = findNoCase(R.Host, Name);
      if (!Match.empty()) {
        Candidate = joinHost(R.Host, Match);
        // A listed entry can still fail stat, as a dangling symbolic link does; it then counts as
        // missing and the caller's spelling is used.
        if (hostCalls().stat(Candidate.c_str(), &R.Stat) != 0)
          Match.clear();
      }
      if (Match.empty()) {
        R.Host = joinHost(R.Host, Name);
        R.Exists = false;
        FolderExists = false;
        continue;
      }
    }
    R.Host = Candidate;
    R.Exists = true;
    FolderExists = S_ISDIR(R.Stat.st_mode);
    if (!Last && !FolderExists)
      R.Exists = false; // a file where a folder should be
  }
  return R;
}

// Gives a path even when nothing exists there, so a caller can use it to create the file.
std::optional<std::string> hostPathFromSuitePath(std::string_view SuitePath) {
  std::optional<ResolvedPath> R = resolveSuitePath(SuitePath);
  if (!R)
    return std::nullopt;
  return R->Host;
}

// ---- Host paths back to suite paths ----------------------------------------

static std::vector<std::string> hostNames(std::string_view Path) {
  // ".." is resolved as text, without following symbolic links. "/" gives an empty list, which
  // isPrefix accepts as a prefix of every path.
  std::vector<std::string> Names;
  size_t Pos = 0;
  while (Pos < Path.size()) {
    size_t End = Path.find('/', Pos);
    if (End == std::string_view::npos)
      End = Path.size();
    std::string_view Name = Path.substr(Pos, End - Pos);
    Pos = End + 1;
    if (Name.empty() || Name == ".")
      continue;
    if (Name == "..") {
      if (!Names.empty())
        Names.pop_back();
      continue;
    }
    Names.emplace_back(Name);
  }
  return Names;
}

// Compares whole names with exact case, so /r/c is a prefix of /r/c/x but not of /r/cat.
static bool isPrefix(const std::vector<std::string> &Prefix, const std::vector<std::string> &Names) {
  if (Prefix.size() > Names.size())
    return false;
  for (size_t I = 0; I < Prefix.size(); ++I)
    if (Prefix[I] != Names[I])
      return false;
  return true;
}

// The suite path of a host path already split into names, or empty.
static std::string suitePathOfNames(const std::vector<std::string> &Names, const std::vector<Drive> &Drives,
                                    size_t &MatchedDepth) {
  const Drive *Best = nullptr;
  size_t BestDepth = 0;
  for (const Drive &D : Drives) {
    // Two turns per drive: the folder as configured, then an empty string that stands for its real
    // path.
    for (const std::string &Folder : {D.HostFolder, std::string()}) {
      std::vector<std::string> Prefix;
      if (Folder.empty()) {
        // The drive folder's real path too, so a root reached through a
        // symbolic link still finds its drives.
        char Real[PATH_MAX];
        if (!hostCalls().realpath(D.HostFolder.c_str(), Real) || D.HostFolder == Real)
          continue;
        Prefix = hostNames(Real);
      } else {
        Prefix = hostNames(Folder);
      }
      // The deepest folder wins, and the earlier drive wins a tie. With C: on /r/c and Z: on /,
      // the path /r/c/A/b matches at depths 2 and 0 and becomes C:\A\b. The test of Best lets a
      // drive on / match at all, as its depth of 0 is never greater than BestDepth.
      if (isPrefix(Prefix, Names) && (!Best || Prefix.size() > BestDepth)) {
        Best = &D;
        BestDepth = Prefix.size();
      }
    }
  }
  // A depth of 0 means either no match or a drive on /, so callers tell the two apart by the
  // returned string.
  MatchedDepth = BestDepth;
  if (!Best)
    return {};
  std::string Out{Best->Letter, ':', '\\'};
  for (size_t I = BestDepth; I < Names.size(); ++I) {
    if (I > BestDepth)
      Out += '\\';
    Out += Names[I];
  }
  return Out;
}

// Accepts a relative host path, taken from the host's working folder, and returns an empty string
// when no drive holds the path.
std::string suitePathFromHostPath(std::string_view HostPath) {
  std::string Absolute(HostPath);
  if (Absolute.empty() || Absolute[0] != '/')
    Absolute = hostWorkingFolder() + "/" + Absolute;
  std::vector<Drive> Drives = listDrives();
  size_t Depth = 0;
  std::string Lexical = suitePathOfNames(hostNames(Absolute), Drives, Depth);
  // A deeper match through the real path (a root under a symbolic link)
  // beats the lexical one, which may only have found Z:.
  char Real[PATH_MAX];
  // realpath fails for a path that does not exist, and the lexical result then stands.
  if (hostCalls().realpath(Absolute.c_str(), Real) && Absolute != Real) {
    size_t RealDepth = 0;
    std::string ViaReal = suitePathOfNames(hostNames(Real), Drives, RealDepth);
    // At equal depth the lexical result is kept, and with it the caller's spelling. If /link
    // points to /data/c, the folder of C:, then /link/A matches only Z: at depth 0, while the real
    // path /data/c/A matches C: at depth 2 and gives C:\A.
    if (!ViaReal.empty() && (Lexical.empty() || RealDepth > Depth))
      return ViaReal;
  }
  return Lexical;
}

} // namespace tavisk::kernel
