// The host modes of what the suite creates in a machine root: the registry
// (which holds the server's key), recordings, tables, folders and the locks
// are its user's alone, even in a root others may look into; files made for
// everyone are shared with the root's group, not the world; outside the
// root the umask decides. Run as root, another user's process (nobody)
// tries to open them.
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "support/temp_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tavisk::kernel::test;

namespace {

constexpr uid_t Nobody = 65534;

mode_t modeOf(const std::string &Path) {
  struct stat St;
  return ::stat(Path.c_str(), &St) == 0 ? St.st_mode & 07777 : mode_t(-1);
}

// How many of Paths a process of the user nobody could open (for reading,
// or for writing: a lock is taken on a file open for writing).
int openedByNobody(const std::vector<std::string> &Paths) {
  const pid_t Child = ::fork();
  if (Child == 0) {
    if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
      ::_exit(100);
    int Opened = 0;
    for (const std::string &Path : Paths)
      for (int Flags : {O_RDONLY, O_RDWR}) {
        const int Fd = ::open(Path.c_str(), Flags | (modeOf(Path) & S_IFDIR ? O_DIRECTORY : 0));
        if (Fd >= 0) {
          ++Opened;
          ::close(Fd);
        }
      }
    ::_exit(Opened);
  }
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

class RootModesTest : public ::testing::Test {
protected:
  void SetUp() override {
    OldMask = ::umask(022);
    // A root that anyone may look into, as an older one was made.
    ::chmod(Root.path().c_str(), 0755);
  }
  void TearDown() override { ::umask(OldMask); }

  TempRoot Root;
  mode_t OldMask = 0;
};

TEST_F(RootModesTest, WhatTheSuiteCreatesInItsRootIsItsUsersAlone) {
  HKEY Key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Server", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &Key, nullptr),
            ERROR_SUCCESS);
  const char Secret[] = "stored key";
  ASSERT_EQ(RegSetValueEx(Key, "Key", 0, REG_SZ, reinterpret_cast<const BYTE *>(Secret), sizeof Secret),
            ERROR_SUCCESS);
  RegCloseKey(Key);
  HANDLE File = CreateFile("C:\\tape.mpg", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  CloseHandle(File);
  ASSERT_TRUE(CreateDirectory("C:\\Cabinet", nullptr));
  ASSERT_TRUE(WritePrivateProfileString("Set", "Value", "1", "C:\\Cabinet\\set.ini"));

  const struct {
    const char *Path;
    mode_t Mode;
  } Created[] = {
      {"registry.sqlite", 0600},         {"registry.sqlite-wal", 0600},    {"registry.sqlite-shm", 0600},
      {"run", 0700},                     {"run/names.lock", 0600},         {"drives", 0700},
      {"drives/C", 0700},                {"drives/C/tape.mpg", 0600},      {"drives/C/Cabinet", 0700},
      {"drives/C/Cabinet/set.ini", 0600},
  };
  std::vector<std::string> Paths;
  for (const auto &C : Created) {
    SCOPED_TRACE(C.Path);
    const std::string Path = Root.path() + "/" + C.Path;
    EXPECT_EQ(modeOf(Path), C.Mode);
    Paths.push_back(Path);
  }
  if (::geteuid() != 0)
    GTEST_SKIP() << "another user's process needs root to start";
  EXPECT_EQ(openedByNobody(Paths), 0);
  // The check itself: nobody opens what is meant for everyone.
  const std::string Open = Root.path() + "/open.txt";
  ::close(::open(Open.c_str(), O_CREAT | O_WRONLY, 0644));
  ::chmod(Open.c_str(), 0644);
  EXPECT_EQ(openedByNobody({Open}), 1);
}

// Files and folders made with an access list for everyone: the machine
// root's group may rewrite them, others may not read them. A file on a
// drive outside the root is made as any program makes it.
TEST_F(RootModesTest, FilesForEveryoneGoToTheRootsGroupAndFilesOutsideFollowTheUmask) {
  SID_IDENTIFIER_AUTHORITY World = SECURITY_WORLD_SID_AUTHORITY;
  PSID Everyone = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&World, 1, 0, 0, 0, 0, 0, 0, 0, 0, &Everyone));
  alignas(8) BYTE AclBytes[64];
  PACL Acl = reinterpret_cast<PACL>(AclBytes);
  ASSERT_TRUE(InitializeAcl(Acl, sizeof AclBytes, ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAce(Acl, ACL_REVISION, 0x1F01FF, Everyone));
  SECURITY_DESCRIPTOR Descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&Descriptor, TRUE, Acl, FALSE));
  SECURITY_ATTRIBUTES Attributes{sizeof(SECURITY_ATTRIBUTES), &Descriptor, FALSE};

  HANDLE File = CreateFile("C:\\shared.tbl", GENERIC_WRITE, 0, &Attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  CloseHandle(File);
  ASSERT_TRUE(CreateDirectory("C:\\Shared", &Attributes));
  FreeSid(Everyone);
  struct stat RootStat, FileStat;
  ASSERT_EQ(::stat(Root.path().c_str(), &RootStat), 0);
  const std::string Shared = Root.path() + "/drives/C/shared.tbl";
  ASSERT_EQ(::stat(Shared.c_str(), &FileStat), 0);
  EXPECT_EQ(FileStat.st_mode & 07777, mode_t(0660));
  EXPECT_EQ(FileStat.st_gid, RootStat.st_gid);
  EXPECT_EQ(modeOf(Root.path() + "/drives/C/Shared"), mode_t(0770));

  // A drive on a host folder outside the root.
  char Template[] = "/tmp/tavisk-outside-XXXXXX";
  ASSERT_TRUE(::mkdtemp(Template));
  const std::string Outside = Template;
  tavisk::kernel::DriveDefinition Q;
  Q.Letter = 'Q';
  Q.HostFolder = Outside;
  ASSERT_EQ(tavisk::kernel::defineDrive(Q), ERROR_SUCCESS);
  File = CreateFile("Q:\\export.mpg", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  CloseHandle(File);
  EXPECT_EQ(modeOf(Outside + "/export.mpg"), mode_t(0644));
  std::error_code Ignored;
  std::filesystem::remove_all(Outside, Ignored);
}

} // namespace
