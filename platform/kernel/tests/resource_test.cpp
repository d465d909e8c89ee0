// Typed resources (FindResource and friends) and version blocks, on modules
// compiled from the scripts in tests/scripted/.
#include "platform/kernel/kernel.h"
#include "support/temp_root.h"
// Style and menu constants only, to read the templates with their names.
#include "platform/user/control_types.h"
#include "platform/user/windef.h"
#include "platform/user/input_types.h"
#include "platform/user/menu_types.h"
#include "platform/user/user_types.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using tavisk::kernel::test::TempRoot;

namespace {

// Puts a host path under drive Z: by turning slashes into backslashes, so "/a/b.so" becomes
// "Z:\a\b.so". Host is a copy because the loop rewrites it in place. Pass an absolute path: a
// relative "a/b" would give "Z:a\b", with no root after the colon.
std::string suitePath(std::string Host) {
  for (char &C : Host)
    if (C == '/')
      C = '\\';
  return "Z:" + Host;
}

// Binary mode keeps the bytes untranslated. A file that cannot be opened gives an empty vector,
// not an error, so callers check the size before they index or cut the result.
std::vector<uint8_t> fileBytes(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

const std::string ScriptFolder = TAVISK_SOURCE_DIR "/platform/kernel/tests/scripted";
// The host file ends in .so, while tests also ask for the same library as k1_res.dll.
const std::string Library = std::string(KERNEL_HELPER_DIR) + "/k1_res.so";
// The host name has no extension; tests append ".exe" after suitePath has converted it.
const std::string Program = std::string(KERNEL_HELPER_DIR) + "/k1_versioned";

class ResourceTest : public ::testing::Test {
protected:
  // As a member it is built before SetUp and destroyed after TearDown, so the module is loaded and
  // freed while the root still exists.
  TempRoot Root;
  HMODULE Module = nullptr;

  void SetUp() override {
    ::setenv("TAVISK_LIBRARY_PATH", KERNEL_HELPER_DIR, 1);
    Module = LoadLibrary("k1_res.dll");
    // A fatal failure here skips the test body, but gtest still runs TearDown, with Module null.
    ASSERT_NE(Module, nullptr) << GetLastError();
  }
  void TearDown() override {
    FreeLibrary(Module);
    ::unsetenv("TAVISK_LIBRARY_PATH");
  }

  // Finds a resource by numeric type and id and views its bytes as a T. A value-returning function
  // cannot use ASSERT, so a failed lookup is recorded and a zeroed static T comes back: the
  // caller's own checks then fail on its values instead of reading through null. Use the reference
  // only while Module is loaded.
  template <typename T> const T &resource(WORD Type, WORD Id) {
    HRSRC Found = FindResource(Module, MAKEINTRESOURCE(Id), MAKEINTRESOURCE(Type));
    EXPECT_NE(Found, nullptr) << "type " << Type << " id " << Id;
    static const T Empty{};
    if (!Found)
      return Empty;
    // The size is a lower bound, so an entry may hold more than the fixed part of T.
    EXPECT_GE(SizeofResource(Module, Found), sizeof(T));
    return *static_cast<const T *>(LockResource(LoadResource(Module, Found)));
  }
};

} // namespace

TEST_F(ResourceTest, ImagesAreThePngFilesByteForByte) {
  struct Case {
    LPCSTR Type;
    WORD Id;
    const char *File;
  };
  const Case Cases[] = {{RT_ICON, 10, "disc.png"}, {RT_CURSOR, 11, "pointer.png"},
                        {RT_BITMAP, 20, "strip.png"}};
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.File);
    // FindResource takes the name before the type, the reverse of the order of the Case fields.
    HRSRC Found = FindResource(Module, MAKEINTRESOURCE(C.Id), C.Type);
    ASSERT_NE(Found, nullptr) << GetLastError();
    const std::vector<uint8_t> Expected = fileBytes(ScriptFolder + "/" + C.File);
    // Fatal, because the memcmp below reads Expected.size() bytes from both sides and would run
    // past a shorter resource.
    ASSERT_EQ(SizeofResource(Module, Found), Expected.size());
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(Module, Found)), Expected.data(),
                          Expected.size()),
              0);
  }
  // The cursor's hot spot travels with its entry.
  auto *Cursor = reinterpret_cast<const TaviskResource *>(
      FindResource(Module, MAKEINTRESOURCE(11), RT_CURSOR));
  // The HRSRC is read as a pointer to the resource's entry record. Param packs two 16-bit numbers,
  // 1 in the low half and 2 in the high half, which makes 0x20001.
  EXPECT_EQ(Cursor->Param, 1u | (2u << 16));
  // "#id" names the same resource.
  EXPECT_EQ(FindResource(Module, "#10", RT_ICON), FindResource(Module, MAKEINTRESOURCE(10), RT_ICON));
}

TEST_F(ResourceTest, DialogMenuAcceleratorsAndToolbarKeepTheScriptsMeaning) {
  // resource() wants the type as a plain number, so the standard values are passed: 5 for a
  // dialog, 4 for a menu and 241 for a toolbar.
  const auto &Dialog = resource<TaviskDialogTemplate>(5, 30);
  EXPECT_STREQ(Dialog.Caption, "Ask");
  EXPECT_EQ(Dialog.Width, 180);
  EXPECT_EQ(Dialog.Height, 60);
  // The whole style is compared, so a stray extra bit fails as surely as a lost one.
  EXPECT_EQ(Dialog.Style, DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME));
  // The same id 20 is read as a menu further down; menu, accelerator table, toolbar and bitmap can
  // share it because ids are separate for each type.
  EXPECT_EQ(Dialog.Menu, 20);
  EXPECT_EQ(Dialog.FontSize, 8);
  EXPECT_EQ(Dialog.HelpId, 77u);
  // Fatal, since the checks below index items up to I[5].
  ASSERT_EQ(Dialog.ItemCount, 6u);
  const TaviskDialogItem *I = Dialog.Items;
  EXPECT_STREQ(I[0].Class, "Static");
  // 0xFFFF is -1 in 16 bits, the customary id of a static control that no code refers to.
  EXPECT_EQ(I[0].Id, 0xFFFF);
  EXPECT_EQ(I[0].Style, DWORD(WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT));
  EXPECT_STREQ(I[1].Class, "Edit");
  EXPECT_EQ(I[1].Style, DWORD(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL));
  EXPECT_EQ(I[1].HelpId, 78u);
  EXPECT_EQ(I[2].Style, DWORD(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX));
  EXPECT_STREQ(I[3].Text, "#10") << "an icon control names its icon";
  // The mask keeps the bits that hold the control's kind; its other style bits are left unchecked
  // here.
  EXPECT_EQ(I[3].Style & SS_TYPEMASK, DWORD(SS_ICON));
  EXPECT_EQ(I[4].Id, IDOK);
  EXPECT_EQ(I[4].Style & BS_TYPEMASK, DWORD(BS_DEFPUSHBUTTON));
  EXPECT_EQ(I[5].Style & WS_TABSTOP, 0u) << "~WS_TABSTOP took the kind's tab stop away";

  const auto &Menu = resource<TaviskMenuTemplate>(4, 20);
  ASSERT_EQ(Menu.Count, 6u);
  struct Item {
    const char *Text;
    WORD Id;
    WORD Flags;
  };
  // The menu is stored flat, with a popup's children right after it and MF_END on the last item of
  // a level. "E&xit" ends the File popup. "&View" carries MF_END as the last top-level item, yet
  // its child "&Big" still follows and ends the View level with an MF_END of its own.
  const Item Expected[] = {
      {"&File", 0, MF_POPUP},
      {"&Open...\tCtrl+O", 40001, 0},
      {nullptr, 0, MF_SEPARATOR},
      {"E&xit", 40002, MF_END},
      {"&View", 0, MF_POPUP | MF_END},
      {"&Big", 40003, MF_CHECKED | MF_GRAYED | MF_END},
  };
  for (size_t N = 0; N < std::size(Expected); ++N) {
    SCOPED_TRACE(N);
    const TaviskMenuItem &Got = Menu.Items[N];
    // A separator must have a null text pointer, not an empty string.
    if (Expected[N].Text)
      EXPECT_STREQ(Got.Text, Expected[N].Text);
    else
      EXPECT_EQ(Got.Text, nullptr);
    EXPECT_EQ(Got.Id, Expected[N].Id);
    EXPECT_EQ(Got.Flags, Expected[N].Flags);
  }

  HRSRC Table = FindResource(Module, MAKEINTRESOURCE(20), RT_ACCELERATOR);
  ASSERT_NE(Table, nullptr);
  // The table is a bare array with no header, so its entry count comes from the size: two entries
  // are exactly 2 * sizeof(ACCEL).
  ASSERT_EQ(SizeofResource(Module, Table), 2 * sizeof(ACCEL));
  const auto *Keys = static_cast<const ACCEL *>(LockResource(LoadResource(Module, Table)));
  EXPECT_EQ(Keys[0].fVirt, FVIRTKEY | FCONTROL);
  // The virtual-key code of a letter is its upper-case character. With FCONTROL this is the Ctrl+O
  // shown in the text of menu item 40001, and the command below is that same id.
  EXPECT_EQ(Keys[0].key, 'O');
  EXPECT_EQ(Keys[0].cmd, 40001);
  EXPECT_EQ(Keys[1].fVirt, FVIRTKEY | FALT);
  // Function keys have consecutive codes, so VK_F1 + 3 is F4.
  EXPECT_EQ(Keys[1].key, VK_F1 + 3);

  const auto &Toolbar = resource<TaviskToolbarTemplate>(241, 20);
  EXPECT_EQ(Toolbar.ButtonWidth, 16);
  ASSERT_EQ(Toolbar.Count, 3u);
  EXPECT_EQ(Toolbar.Ids[0], 40001);
  EXPECT_EQ(Toolbar.Ids[1], 0) << "a separator";

  char Text[64];
  EXPECT_GT(LoadString(Module, 1, Text, sizeof Text), 0);
  EXPECT_STREQ(Text, "Hello from a script");
}

TEST_F(ResourceTest, MissingTablesTypesAndIdsGiveTheirOwnErrors) {
  // This second module has no resource directory, the one case that Module itself cannot provide.
  HMODULE StringsOnly = LoadLibrary("k1_module.dll");
  ASSERT_NE(StringsOnly, nullptr);
  struct Case {
    const char *What;
    HMODULE In;
    LPCSTR Name;
    LPCSTR Type;
    DWORD Error;
  };
  // The errors follow the stages of the lookup: directory, then type, then name. Id 11 exists as a
  // cursor but not as an icon, so an id must be matched within its type. "#10x" begins with the
  // valid icon id 10 and must still be refused as a whole.
  const Case Cases[] = {
      {"a module without a directory", StringsOnly, MAKEINTRESOURCE(1), RT_ICON,
       ERROR_RESOURCE_DATA_NOT_FOUND},
      {"a type the module lacks", Module, MAKEINTRESOURCE(10), MAKEINTRESOURCE(10),
       ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"a type by text", Module, MAKEINTRESOURCE(10), "ICON", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"an id the type lacks", Module, MAKEINTRESOURCE(11), RT_ICON, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a name by text", Module, "DISC", RT_ICON, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"a malformed number", Module, "#10x", RT_ICON, ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    // Cleared so that an error left by the previous case cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(FindResource(C.In, C.Name, C.Type), nullptr);
    EXPECT_EQ(GetLastError(), C.Error);
  }
  FreeLibrary(StringsOnly);
}

TEST_F(ResourceTest, VersionBlocksAreReadFromFilesWithoutLoadingThem) {
  struct Case {
    std::string File;
    std::string FileVersion; // as A.B.C.D
    WORD Language;           // of the block's one translation (code page 1200)
    const char *Name;
    const char *Value;
    const char *OtherTable;  // a translation the block does not carry
  };
  // The first two rows reach the same library by its .so and .dll names. The text "\xC3\xA9"
  // "dition" is split in two because 'd' is a hex digit and would otherwise be taken into the \xA9
  // escape. OtherTable swaps the languages 0409 and 0411 and keeps 04b0, which is 1200 in hex.
  const Case Cases[] = {
      {suitePath(Library), "1.2.3.4", 0x0409, "CompanyName", "Tavisk test \xC3\xA9" "dition", "041104b0"},
      {suitePath(std::string(KERNEL_HELPER_DIR) + "/k1_res.dll"), "1.2.3.4", 0x0409, "FileDescription",
       "Loader test library", "041104b0"},
      {suitePath(Program) + ".exe", "3.0.0.1", 0x0411, "ProductName", "Versioned program", "040904b0"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.File);
    // Starts nonzero to prove that the call itself writes the 0 expected below.
    DWORD Handle = 99;
    const DWORD Size = GetFileVersionInfoSize(C.File.c_str(), &Handle);
    ASSERT_GT(Size, 0u) << GetLastError();
    EXPECT_EQ(Handle, 0u);
    std::vector<uint8_t> Block(Size);
    // A buffer one byte short must be refused outright, not filled with a cut block.
    EXPECT_FALSE(GetFileVersionInfo(C.File.c_str(), 0, Size - 1, Block.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(GetFileVersionInfo(C.File.c_str(), 0, Size, Block.data()));

    // VerQueryValue gives back a pointer into the block, so Block has to stay alive and unresized
    // while Value is read.
    LPVOID Value = nullptr;
    UINT Length = 0;
    ASSERT_TRUE(VerQueryValue(Block.data(), "\\", &Value, &Length));
    ASSERT_EQ(Length, sizeof(VS_FIXEDFILEINFO));
    const auto *Fixed = static_cast<const VS_FIXEDFILEINFO *>(Value);
    EXPECT_EQ(Fixed->dwSignature, DWORD(VS_FFI_SIGNATURE));
    const std::string Version = std::to_string(HIWORD(Fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(Fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(Fixed->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(Fixed->dwFileVersionLS));
    EXPECT_EQ(Version, C.FileVersion);

    ASSERT_TRUE(VerQueryValue(Block.data(), "\\VarFileInfo\\Translation", &Value, &Length));
    // Four bytes are exactly one translation: a language word followed by a code page word.
    ASSERT_EQ(Length, 4u);
    const auto *Words = static_cast<const WORD *>(Value);
    EXPECT_EQ(Words[0], C.Language);
    EXPECT_EQ(Words[1], 1200);
    char Key[128];
    // The table's key is both words as four hex digits each, so 0x0409 and 1200 give
    // "\StringFileInfo\040904b0\CompanyName".
    std::snprintf(Key, sizeof Key, "\\StringFileInfo\\%04x%04x\\%s", Words[0], Words[1], C.Name);
    ASSERT_TRUE(VerQueryValue(Block.data(), Key, &Value, &Length)) << Key;
    EXPECT_STREQ(static_cast<const char *>(Value), C.Value);
    // Length counts bytes including the terminator: "Loader test library" has 19 characters and
    // gives 20.
    EXPECT_EQ(Length, std::strlen(C.Value) + 1);

    // The same name in the upper-case spelling of the table's key.
    std::snprintf(Key, sizeof Key, "\\StringFileInfo\\%04X%04X\\%s", Words[0], Words[1], C.Name);
    EXPECT_TRUE(VerQueryValue(Block.data(), Key, &Value, &Length)) << Key;
    // Near misses, partly cut from the valid Key: a table the block lacks, a name the table lacks,
    // the table with no name (the extra 1 drops the backslash too), then two unknown branches.
    const std::string Unknowns[] = {
        std::string("\\StringFileInfo\\") + C.OtherTable + "\\" + C.Name,
        std::string(Key).substr(0, std::strlen(Key) - std::strlen(C.Name)) + "Nothing",
        std::string(Key).substr(0, std::strlen(Key) - std::strlen(C.Name) - 1),
        "\\VarFileInfo\\Other", "\\Elsewhere"};
    for (const std::string &Unknown : Unknowns) {
      SCOPED_TRACE(Unknown);
      EXPECT_FALSE(VerQueryValue(Block.data(), Unknown.c_str(), &Value, &Length));
    }
  }
}

TEST_F(ResourceTest, FilesWithoutAGoodVersionBlockGiveNone) {
  const std::vector<uint8_t> Real = fileBytes(Library);
  // Guards the edits below, which overwrite bytes at 0x28 and copy the first 200.
  ASSERT_GT(Real.size(), 1000u);
  // Writes a file into the root and returns its Z: path. The stream is a temporary, closed at the
  // end of its statement, so the bytes are on disk before the path is used.
  const auto write = [&](const std::string &Name, const std::vector<uint8_t> &Bytes) {
    std::ofstream(Root.path() + "/" + Name, std::ios::binary)
        .write(reinterpret_cast<const char *>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    return suitePath(Root.path() + "/" + Name);
  };
  // The section table's offset moved past the end of the file.
  std::vector<uint8_t> Lying = Real;
  const uint64_t Far = Real.size() + 4096;
  // 0x28 is where a 64-bit ELF header keeps the section table's offset, an eight-byte field, hence
  // the uint64_t.
  std::memcpy(Lying.data() + 0x28, &Far, sizeof Far);
  struct Case {
    const char *What;
    std::string File;
    DWORD Error;
  };
  // Damaged files and files that are not ELF give ERROR_BAD_FORMAT, while a sound module that
  // merely has no block gives ERROR_RESOURCE_TYPE_NOT_FOUND. The 200-byte cut keeps the 64-byte
  // ELF header whole, so the reader has to notice the loss beyond it.
  const Case Cases[] = {
      {"no such file", suitePath(Root.path() + "/missing.dll"), ERROR_FILE_NOT_FOUND},
      {"not ELF", write("text.dll", {'h', 'e', 'l', 'l', 'o'}), ERROR_BAD_FORMAT},
      {"cut short", write("short.dll", std::vector<uint8_t>(Real.begin(), Real.begin() + 200)),
       ERROR_BAD_FORMAT},
      {"section table past the end", write("lying.dll", Lying), ERROR_BAD_FORMAT},
      {"a module without one", suitePath(std::string(KERNEL_HELPER_DIR) + "/k1_module.so"),
       ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSize(C.File.c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), C.Error);
    uint8_t Buffer[256];
    // Reading must fail as well, even for a caller that skips the size call and brings its own
    // buffer.
    EXPECT_FALSE(GetFileVersionInfo(C.File.c_str(), 0, sizeof Buffer, Buffer));
  }
}

TEST(ResourceProcessTest, AProgramFindsItsOwnResources) {
  TempRoot Root;
  // The quotes keep a path with spaces in one piece. CreateProcess takes the command line as a
  // writable buffer, so it is a named string passed through data().
  std::string Line = "\"" + suitePath(Program) + ".exe\"";
  PROCESS_INFORMATION Info{};
  STARTUPINFO Startup{};
  ASSERT_TRUE(CreateProcess(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &Startup, &Info))
      << GetLastError();
  ASSERT_EQ(WaitForSingleObject(Info.hProcess, 10000), WAIT_OBJECT_0);
  // The program exits with 0 or 1, so a 99 that survives means no code was stored.
  DWORD Code = 99;
  EXPECT_TRUE(GetExitCodeProcess(Info.hProcess, &Code));
  EXPECT_EQ(Code, 0u) << "its string and version block, through GetModuleHandle(NULL)";
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
}

// A file written by hand from the block's layout (fuzz_corpus/version, made
// by a few lines of Python): ELF header, section names, the block, the table.
TEST_F(ResourceTest, AHandWrittenFileIsReadAsItsLayoutSays) {
  const std::string File =
      suitePath(TAVISK_SOURCE_DIR "/platform/kernel/tests/fuzz_corpus/version/minimal_with_block.bin");
  const DWORD Size = GetFileVersionInfoSize(File.c_str(), nullptr);
  ASSERT_EQ(Size, 76u + 36u) << GetLastError();
  std::vector<uint8_t> Block(Size);
  ASSERT_TRUE(GetFileVersionInfo(File.c_str(), 0, Size, Block.data()));
  LPVOID Value = nullptr;
  UINT Length = 0;
  ASSERT_TRUE(VerQueryValue(Block.data(), "\\", &Value, &Length));
  // High word 1 and low word 2, that is version 1.2.
  EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO *>(Value)->dwFileVersionMS, 0x10002u);
  // The table is spelled in upper case and the name in lower case, since neither may depend on
  // case.
  ASSERT_TRUE(VerQueryValue(Block.data(), "\\StringFileInfo\\040904B0\\productname", &Value, &Length));
  EXPECT_STREQ(static_cast<const char *>(Value), "Test");
  const std::string Lying =
      suitePath(TAVISK_SOURCE_DIR "/platform/kernel/tests/fuzz_corpus/version/section_past_end.bin");
  EXPECT_EQ(GetFileVersionInfoSize(Lying.c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
}

// A section of no bytes leaves nothing to read: the reader is never handed
// an empty vector's buffer (no buffer at all) to copy nothing into. Names
// are read only up to the end of their table.
TEST(VersionBlockReader, EmptyAndCutSectionsAreNotRead) {
  const std::vector<uint8_t> Good =
      fileBytes(TAVISK_SOURCE_DIR "/platform/kernel/tests/fuzz_corpus/version/minimal_with_block.bin");
  // Ties the test to this exact file: the section numbers and the size 26 used below hold for its
  // layout alone.
  ASSERT_EQ(Good.size(), 400u);
  // Its section table: the empty first entry, the section names, the block.
  uint64_t TableOffset = 0;
  std::memcpy(&TableOffset, Good.data() + 0x28, sizeof TableOffset);
  // Returns a copy of the good file with one section's size replaced. A 64-bit section header is
  // 64 bytes with its size at byte 32, so for section 2 the field lies 160 bytes into the table.
  const auto withSize = [&](size_t Section, uint64_t Size) {
    std::vector<uint8_t> Bytes = Good;
    std::memcpy(Bytes.data() + TableOffset + 64 * Section + 32, &Size, sizeof Size); // sh_size
    return Bytes;
  };
  // The reader callback's state, passed to it through Context. NoBuffer stays set once a read has
  // come with a null buffer.
  struct Reads {
    const std::vector<uint8_t> *File;
    bool NoBuffer = false;
  };
  const tavisk::kernel::ReadAt Read = [](void *Context, uint64_t Offset, void *Out, size_t Length) {
    auto *R = static_cast<Reads *>(Context);
    R->NoBuffer |= Out == nullptr;
    // Comparing with the space left avoids adding Offset and Length, which could wrap. In a
    // 400-byte file, 20 bytes at 390 fail because 20 exceeds 10. The first test keeps the
    // subtraction from going below zero.
    if (Offset > R->File->size() || Length > R->File->size() - Offset)
      return false;
    if (Out)
      std::memcpy(Out, R->File->data() + Offset, Length);
    return true;
  };
  struct Case {
    const char *What;
    std::vector<uint8_t> File;
    DWORD Error;
  };
  // Without names the block cannot be found, which counts as having none; a block that is found
  // but empty counts as damaged.
  const Case Cases[] = {
      {"the whole file", Good, ERROR_SUCCESS},
      {"no section names", withSize(1, 0), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"a block of no bytes", withSize(2, 0), ERROR_BAD_FORMAT},
      // The names end with the block's, its terminator cut off: no name
      // (the sanitizer builds see any read past the table).
      {"a name running to the end of the names", withSize(1, 26), ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.What);
    Reads R{&C.File};
    DWORD Error = 0;
    const std::vector<uint8_t> Block = tavisk::kernel::readVersionBlock(Read, &R, C.File.size(), Error);
    EXPECT_EQ(Error, C.Error);
    // The result is empty exactly when an error is reported.
    EXPECT_EQ(Block.empty(), C.Error != ERROR_SUCCESS);
    EXPECT_FALSE(R.NoBuffer);
  }
}
