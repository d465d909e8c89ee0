// Version blocks: found in a module's file by the name of their ELF section,
// so no module is loaded to read one (glibc refuses to load a program into
// another process), and every size and offset the file gives is checked.
#include "platform/kernel/version.h"

#include "platform/kernel/errors.h"
#include "platform/kernel/internal/module_files.h"

#include <elf.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace tavisk::kernel {

namespace {

constexpr std::string_view SectionName = ".tavisk_version";
// Far more than any block holds; a larger section is no block of ours.
constexpr uint64_t LargestBlock = 1u << 20;
// Section headers to read at most: enough for any module, bounded for a lying file.
constexpr uint16_t MostSections = 4096;

bool inside(uint64_t Offset, uint64_t Length, uint64_t Size) {
  return Offset <= Size && Length <= Size - Offset;
}

// Reads Out's whole size at Offset. Nothing to read asks nothing of Read:
// an empty vector has no buffer to hand it.
template <typename T> bool readInto(ReadAt Read, void *Context, uint64_t Offset, std::vector<T> &Out) {
  return Out.empty() || Read(Context, Offset, Out.data(), Out.size() * sizeof(T));
}

uint32_t u32(const uint8_t *P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

} // namespace

std::vector<uint8_t> readVersionBlock(ReadAt Read, void *Context, uint64_t FileSize,
                                      DWORD &Error) {
  Error = ERROR_BAD_FORMAT;
  Elf64_Ehdr Header;
  if (!inside(0, sizeof Header, FileSize) || !Read(Context, 0, &Header, sizeof Header))
    return {};
  if (std::memcmp(Header.e_ident, ELFMAG, SELFMAG) != 0 || Header.e_ident[EI_CLASS] != ELFCLASS64 ||
      Header.e_ident[EI_DATA] != ELFDATA2LSB || Header.e_shentsize != sizeof(Elf64_Shdr) ||
      Header.e_shnum == 0 || Header.e_shnum > MostSections || Header.e_shstrndx >= Header.e_shnum)
    return {};
  const uint64_t TableSize = uint64_t(Header.e_shnum) * sizeof(Elf64_Shdr);
  if (!inside(Header.e_shoff, TableSize, FileSize))
    return {};
  std::vector<Elf64_Shdr> Sections(Header.e_shnum);
  if (!readInto(Read, Context, Header.e_shoff, Sections))
    return {};
  const Elf64_Shdr &Names = Sections[Header.e_shstrndx];
  if (Names.sh_type != SHT_STRTAB || Names.sh_size > LargestBlock ||
      !inside(Names.sh_offset, Names.sh_size, FileSize))
    return {};
  std::vector<char> NameText(Names.sh_size);
  if (!readInto(Read, Context, Names.sh_offset, NameText))
    return {};
  for (const Elf64_Shdr &S : Sections) {
    if (S.sh_name >= NameText.size())
      continue;
    const char *Name = NameText.data() + S.sh_name;
    const size_t Room = NameText.size() - S.sh_name;
    // A name ends at its terminator inside the table; one that runs to the
    // table's end is no name.
    const size_t Length = strnlen(Name, Room);
    if (Length == Room || std::string_view(Name, Length) != SectionName)
      continue;
    if (S.sh_type == SHT_NOBITS || S.sh_size > LargestBlock ||
        !inside(S.sh_offset, S.sh_size, FileSize))
      return {};
    std::vector<uint8_t> Block(S.sh_size);
    if (!readInto(Read, Context, S.sh_offset, Block) ||
        !validVersionBlock(Block.data(), Block.size()))
      return {};
    Block.resize(u32(Block.data() + 8));
    Error = ERROR_SUCCESS;
    return Block;
  }
  Error = ERROR_RESOURCE_TYPE_NOT_FOUND;
  return {};
}

bool validVersionBlock(const uint8_t *Data, size_t Size) {
  using namespace tavisk::version;
  if (Size < StringsOffset || std::memcmp(Data, Magic, sizeof Magic) != 0)
    return false;
  const uint32_t Declared = u32(Data + 8);
  if (Declared < StringsOffset || Declared > Size || u32(Data + FixedOffset) != VS_FFI_SIGNATURE)
    return false;
  // Every name and value ends inside the block.
  const uint8_t *P = Data + StringsOffset, *End = Data + Declared;
  for (uint32_t Count = u32(Data + CountOffset); Count > 0; --Count) {
    for (int Part = 0; Part < 2; ++Part) {
      const void *Nul = std::memchr(P, 0, static_cast<size_t>(End - P));
      if (!Nul)
        return false;
      P = static_cast<const uint8_t *>(Nul) + 1;
    }
  }
  return true;
}

} // namespace tavisk::kernel

using namespace tavisk::kernel;

namespace {

struct OpenFile {
  int Fd = -1;
  ~OpenFile() {
    if (Fd >= 0)
      ::close(Fd);
  }
};

bool readFd(void *Context, uint64_t Offset, void *Out, size_t Length) {
  const int Fd = *static_cast<int *>(Context);
  auto *To = static_cast<char *>(Out);
  while (Length > 0) {
    ssize_t Got = ::pread(Fd, To, Length, static_cast<off_t>(Offset));
    if (Got <= 0)
      return false;
    To += Got;
    Offset += static_cast<uint64_t>(Got);
    Length -= static_cast<size_t>(Got);
  }
  return true;
}

// The version block of a module file, or empty with the last error set.
std::vector<uint8_t> versionBlockOf(LPCSTR FileName) {
  if (!FileName || !*FileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  const std::string Host = moduleHostFile(FileName);
  OpenFile File;
  struct stat St {};
  if (Host.empty() || (File.Fd = ::open(Host.c_str(), O_RDONLY | O_CLOEXEC)) < 0 ||
      ::fstat(File.Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {};
  }
  DWORD Error = ERROR_SUCCESS;
  std::vector<uint8_t> Block =
      readVersionBlock(readFd, &File.Fd, static_cast<uint64_t>(St.st_size), Error);
  if (Block.empty())
    SetLastError(Error);
  return Block;
}

bool equalNoCase(std::string_view A, std::string_view B) {
  return A.size() == B.size() && strncasecmp(A.data(), B.data(), A.size()) == 0;
}

// The next part of a sub-block path after its leading backslash.
std::string_view nextPart(std::string_view &Path) {
  while (!Path.empty() && Path.front() == '\\')
    Path.remove_prefix(1);
  const size_t End = Path.find('\\');
  std::string_view Part = Path.substr(0, End);
  Path.remove_prefix(End == std::string_view::npos ? Path.size() : End);
  return Part;
}

// The name of the block's string table: its translation as eight hex digits,
// language first ("041104b0").
std::string tableKey(const uint8_t *Block) {
  const uint32_t Translation = u32(Block + tavisk::version::TranslationOffset);
  char Key[9];
  std::snprintf(Key, sizeof Key, "%04x%04x", unsigned(Translation & 0xFFFF), unsigned(Translation >> 16));
  return Key;
}

} // namespace

extern "C" {

DWORD GetFileVersionInfoSize(LPCSTR FileName, LPDWORD Handle) {
  if (Handle)
    *Handle = 0;
  return static_cast<DWORD>(versionBlockOf(FileName).size());
}

BOOL GetFileVersionInfo(LPCSTR FileName, DWORD, DWORD Length, LPVOID Data) {
  if (!Data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<uint8_t> Block = versionBlockOf(FileName);
  if (Block.empty())
    return FALSE;
  if (Length < Block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(Data, Block.data(), Block.size());
  return TRUE;
}

BOOL VerQueryValue(LPCVOID Block, LPCSTR SubBlock, LPVOID *Buffer, PUINT Length) {
  using namespace tavisk::version;
  if (!Block || !SubBlock || !Buffer || !Length)
    return FALSE;
  const auto *Data = static_cast<const uint8_t *>(Block);
  // The block came from GetFileVersionInfo, which checked it; its own size
  // field bounds the walk below.
  if (!validVersionBlock(Data, u32(Data + 8)))
    return FALSE;
  std::string_view Path = SubBlock;
  const std::string_view First = nextPart(Path);
  if (First.empty()) {
    *Buffer = const_cast<uint8_t *>(Data + FixedOffset);
    *Length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  if (equalNoCase(First, "VarFileInfo")) {
    if (!equalNoCase(nextPart(Path), "Translation") || !nextPart(Path).empty())
      return FALSE;
    *Buffer = const_cast<uint8_t *>(Data + TranslationOffset);
    *Length = 4;
    return TRUE;
  }
  if (!equalNoCase(First, "StringFileInfo") || !equalNoCase(nextPart(Path), tableKey(Data)))
    return FALSE;
  const std::string_view Name = nextPart(Path);
  if (Name.empty() || !nextPart(Path).empty())
    return FALSE;
  const auto *P = reinterpret_cast<const char *>(Data + StringsOffset);
  for (uint32_t Count = u32(Data + CountOffset); Count > 0; --Count) {
    const std::string_view Key = P;
    const char *Value = P + Key.size() + 1;
    const size_t ValueLength = std::strlen(Value);
    if (equalNoCase(Key, Name)) {
      *Buffer = const_cast<char *>(Value);
      *Length = static_cast<UINT>(ValueLength + 1);
      return TRUE;
    }
    P = Value + ValueLength + 1;
  }
  return FALSE;
}
}
