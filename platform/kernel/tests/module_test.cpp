// LoadLibrary and its hooks, GetProcAddress, GetModuleHandle,
// GetModuleFileName, and string tables (LoadString), on the small test
// modules in tests/modules/.
#include "platform/kernel/kernel.h"
#include "support/temp_root.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tavisk::kernel;
using tavisk::kernel::test::TempRoot;

namespace {

class ModuleTest : public ::testing::Test {
protected:
  TempRoot Root;
  std::string Log = Root.path() + "/hooks.log";

  void SetUp() override {
    ::setenv("TAVISK_LIBRARY_PATH", KERNEL_HELPER_DIR, 1);
    ::setenv("K1_HOOK_LOG", Log.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TAVISK_LIBRARY_PATH");
    ::unsetenv("K1_HOOK_LOG");
  }

  std::vector<std::string> hookCalls() {
    std::ifstream In(Log);
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(In, Line);)
      Lines.push_back(Line);
    return Lines;
  }

  static std::string suitePath(std::string Host) {
    for (char &C : Host)
      if (C == '/')
        C = '\\';
    return "Z:" + Host;
  }
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(ModuleTest, HooksRunOnFirstLoadAndLastFree) {
  HMODULE First = LoadLibrary("k1_module.dll");
  ASSERT_NE(First, nullptr) << GetLastError();
  // Other spellings of the same library: no extension, other case, full path.
  HMODULE Second = LoadLibrary("K1_Module");
  HMODULE Third = LoadLibrary(suitePath(std::string(KERNEL_HELPER_DIR) + "/k1_module.dll").c_str());
  EXPECT_EQ(Second, First);
  EXPECT_EQ(Third, First);
  EXPECT_EQ(hookCalls(), Strings({"module:1"}));
  EXPECT_EQ(GetModuleHandle("k1_module.dll"), First);

  EXPECT_TRUE(FreeLibrary(Third));
  EXPECT_TRUE(FreeLibrary(Second));
  EXPECT_EQ(hookCalls(), Strings({"module:1"}));
  EXPECT_TRUE(FreeLibrary(First));
  EXPECT_EQ(hookCalls(), Strings({"module:1", "module:0"}));
  EXPECT_FALSE(FreeLibrary(First));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetModuleHandle("k1_module.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ModuleTest, RefusingHookFailsTheLoadAndUnloads) {
  SetLastError(0);
  EXPECT_EQ(LoadLibrary("k1_refuse.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  EXPECT_EQ(hookCalls(), Strings({"refuse:1", "refuse:0"}));
  EXPECT_EQ(GetModuleHandle("k1_refuse.dll"), nullptr);

  EXPECT_EQ(LoadLibrary("no_such_module.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// A library brought in by a load is attached before the library itself and
// detached after it; when it refuses, the load fails and nothing stays.
TEST_F(ModuleTest, LibrariesBroughtInAreAttachedFirstAndCanRefuse) {
  HMODULE User = LoadLibrary("k1_user.dll");
  ASSERT_NE(User, nullptr) << GetLastError();
  EXPECT_EQ(hookCalls(), Strings({"dep:1", "user:1"}));
  EXPECT_TRUE(FreeLibrary(User));
  EXPECT_EQ(hookCalls(), Strings({"dep:1", "user:1", "user:0", "dep:0"}));
  EXPECT_EQ(GetModuleHandle("k1_dep.dll"), nullptr);

  std::remove(Log.c_str());
  ::setenv("K1_DEP_REFUSE", "1", 1);
  SetLastError(0);
  EXPECT_EQ(LoadLibrary("k1_user.dll"), nullptr);
  ::unsetenv("K1_DEP_REFUSE");
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  EXPECT_EQ(hookCalls(), Strings({"dep:1", "dep:0"}));
  EXPECT_EQ(GetModuleHandle("k1_user.dll"), nullptr);
  EXPECT_EQ(GetModuleHandle("k1_dep.dll"), nullptr);

  // Nothing was left marked as attached: a later load attaches again.
  std::remove(Log.c_str());
  User = LoadLibrary("k1_user.dll");
  ASSERT_NE(User, nullptr);
  EXPECT_EQ(hookCalls(), Strings({"dep:1", "user:1"}));
  EXPECT_TRUE(FreeLibrary(User));
}

TEST_F(ModuleTest, GetProcAddressFindsPlainAndDecoratedNames) {
  HMODULE Module = LoadLibrary("k1_module.dll");
  ASSERT_NE(Module, nullptr);
  FARPROC Plain = GetProcAddress(Module, "Add");
  ASSERT_NE(Plain, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)(int, int)>(reinterpret_cast<void *>(Plain))(2, 3), 5);
  struct Case {
    const char *Name;
    bool Found;
  };
  for (Case C : {Case{"_Add@8", true}, Case{"Add@8", true}, Case{"_Add@", false},
                 Case{"Add@x8", false}, Case{"_Missing@4", false}, Case{"add", false}}) {
    SCOPED_TRACE(C.Name);
    SetLastError(0);
    FARPROC Found = GetProcAddress(Module, C.Name);
    if (C.Found) {
      EXPECT_EQ(Found, Plain);
    } else {
      EXPECT_EQ(Found, nullptr);
      EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }
  }
  FreeLibrary(Module);
}

TEST_F(ModuleTest, ModuleFileNamesAreSuitePaths) {
  HMODULE Module = LoadLibrary("k1_module");
  ASSERT_NE(Module, nullptr);
  char Real[4096];
  ASSERT_NE(::realpath(KERNEL_HELPER_DIR "/k1_module.so", Real), nullptr);
  std::string Expected = suitePath(Real);
  char Name[MAX_PATH * 4];
  DWORD Length = GetModuleFileName(Module, Name, sizeof Name);
  EXPECT_EQ(Length, Expected.size());
  EXPECT_EQ(std::string(Name), Expected);

  char Small[10];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileName(Module, Small, sizeof Small), sizeof Small);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(Small), Expected.substr(0, 9));

  Length = GetModuleFileName(nullptr, Name, sizeof Name);
  ASSERT_GT(Length, 0u);
  EXPECT_EQ(std::string(Name).substr(0, 2), "Z:");
  EXPECT_NE(std::string(Name).find("\\kernel_tests"), std::string::npos);
  FreeLibrary(Module);
}

TEST_F(ModuleTest, LoadStringCutsWithinTheBufferAndNeverInsideACharacter) {
  HMODULE Module = LoadLibrary("k1_module.dll");
  ASSERT_NE(Module, nullptr);
  struct Case {
    UINT Id;
    int Size;
    int Returned;
    const char *Text;
  };
  const Case Cases[] = {
      {1, 64, 5, "Hello"}, // room to spare
      {1, 6, 5, "Hello"},  // exactly fits with the NUL
      {1, 5, 4, "Hell"},   // one short: cut
      {1, 1, 0, ""},       // room for the NUL only
      {2, 64, 7, "Gr\xC3\xB6\xC3\x9F" "e"},
      {2, 5, 4, "Gr\xC3\xB6"}, // four bytes end on a character boundary
      {2, 4, 2, "Gr"},         // three bytes would split the o-umlaut
      {2, 6, 4, "Gr\xC3\xB6"}, // five would split the sharp s
      {3, 64, 0, ""},          // empty string
      {0xFFFF, 64, 7, "last id"},
      {0x1FFFF, 64, 7, "last id"}, // ids are 16-bit
      {4, 64, 0, ""},              // missing
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << "id " << C.Id << " size " << C.Size);
    char Buffer[64];
    std::memset(Buffer, 'x', sizeof Buffer);
    EXPECT_EQ(LoadString(Module, C.Id, Buffer, C.Size), C.Returned);
    EXPECT_STREQ(Buffer, C.Text);
  }
  SetLastError(0);
  char Buffer[8];
  EXPECT_EQ(LoadString(Module, 4, Buffer, sizeof Buffer), 0);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

  // Size 0: a read-only pointer to the string itself.
  const char *Direct = nullptr;
  EXPECT_EQ(LoadString(Module, 1, reinterpret_cast<LPSTR>(&Direct), 0), 5);
  ASSERT_NE(Direct, nullptr);
  EXPECT_EQ(std::string(Direct, 5), "Hello");

  // The program has no string table of its own; the module's is not its.
  EXPECT_EQ(LoadString(nullptr, 1, Buffer, sizeof Buffer), 0);
  FreeLibrary(Module);
}

TEST_F(ModuleTest, LinkedLibrariesAreAttachedOnceAtProgramStart) {
  // A library loaded by the loader, not through LoadLibrary, stands in for
  // one the program links.
  void *Linked = ::dlopen(KERNEL_HELPER_DIR "/k1_module.so", RTLD_NOW);
  ASSERT_NE(Linked, nullptr);
  EXPECT_TRUE(hookCalls().empty());
  TaviskAttachLinkedLibraries();
  TaviskAttachLinkedLibraries();
  EXPECT_EQ(hookCalls(), Strings({"module:1"}));
  HMODULE Again = LoadLibrary("k1_module.dll");
  EXPECT_EQ(static_cast<void *>(Again), Linked);
  EXPECT_TRUE(FreeLibrary(Again));
  EXPECT_EQ(hookCalls(), Strings({"module:1"}));
}

TEST_F(ModuleTest, LinkedLibraryThatRefusesEndsTheProgram) {
  // A fresh program for the death: the hooks run once per process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::dlopen(KERNEL_HELPER_DIR "/k1_refuse.so", RTLD_NOW);
        TaviskAttachLinkedLibraries();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "k1_refuse.so refused to load");
}
