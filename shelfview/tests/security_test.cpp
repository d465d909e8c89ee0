// The attributes the explorer writes its files and folders with: everyone's,
// whatever the umask of the process.
#include "shelfview/lib/everyone_security.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/testing/temp_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace shelfview::test {
namespace {

mode_t modeOf(const std::string &Path) {
  struct stat S;
  return ::stat(Path.c_str(), &S) == 0 ? S.st_mode & 07777 : mode_t(0);
}

class EveryoneSecurityTest : public ::testing::Test {
protected:
  void SetUp() override {
    char Template[] = "/tmp/shelfview-export-XXXXXX";
    ASSERT_TRUE(::mkdtemp(Template));
    Outside = Template;
    tavisk::kernel::DriveDefinition Q;
    Q.Letter = 'Q';
    Q.HostFolder = Outside;
    ASSERT_EQ(tavisk::kernel::defineDrive(Q), ERROR_SUCCESS);
    OldMask = ::umask(077);
  }
  void TearDown() override {
    ::umask(OldMask);
    std::error_code Ignored;
    std::filesystem::remove_all(Outside, Ignored);
  }

  // Makes a file and a folder with the attributes on the drive outside the
  // root.
  void make(LPSECURITY_ATTRIBUTES Attributes, const std::string &Name) {
    HANDLE File = CreateFile(("Q:\\" + Name + ".mpg").c_str(), GENERIC_WRITE, 0, Attributes, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    CloseHandle(File);
    ASSERT_TRUE(CreateDirectory(("Q:\\" + Name).c_str(), Attributes));
  }

  tavisk::kernel::test::TempRoot Root{"shelfview-security"};
  std::string Outside;
  mode_t OldMask = 0;
};

TEST_F(EveryoneSecurityTest, FilesAndFoldersForEveryoneAreEveryonesWhateverTheUmask) {
  CEveryoneSecurity Everyone(CEveryoneSecurity::AllFileAccess);
  LPSECURITY_ATTRIBUTES Attributes = Everyone.GetSecurityAttributes(FALSE);
  ASSERT_NE(Attributes, nullptr);
  EXPECT_EQ(Attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
  EXPECT_EQ(Attributes->bInheritHandle, FALSE);
  // One object for several files: the same attributes each time.
  EXPECT_EQ(Everyone.GetSecurityAttributes(FALSE), Attributes);
  make(Attributes, "export");
  EXPECT_EQ(modeOf(Outside + "/export.mpg"), mode_t(0666));
  EXPECT_EQ(modeOf(Outside + "/export"), mode_t(0777));
  // Without them the process's umask rules.
  make(nullptr, "private");
  EXPECT_EQ(modeOf(Outside + "/private.mpg"), mode_t(0600));
}

// Mask 0 gives a null access list: everyone may do everything, not nobody
// anything.
TEST_F(EveryoneSecurityTest, MaskNoughtIsANullListThatGrantsEverything) {
  CEveryoneSecurity Everyone(0);
  ASSERT_NE(Everyone.GetSecurityDescriptor(), nullptr);
  const auto *Descriptor = static_cast<SECURITY_DESCRIPTOR *>(Everyone.GetSecurityDescriptor());
  EXPECT_EQ(Descriptor->Dacl, nullptr);
  LPSECURITY_ATTRIBUTES Attributes = Everyone.GetSecurityAttributes(TRUE);
  ASSERT_NE(Attributes, nullptr);
  EXPECT_EQ(Attributes->bInheritHandle, TRUE);
  make(Attributes, "open");
  EXPECT_EQ(modeOf(Outside + "/open.mpg"), mode_t(0666));
  EXPECT_EQ(modeOf(Outside + "/open"), mode_t(0777));
  // An empty list, by contrast, shares nothing.
  SECURITY_DESCRIPTOR Empty;
  ASSERT_TRUE(InitializeSecurityDescriptor(&Empty, SECURITY_DESCRIPTOR_REVISION));
  alignas(8) BYTE AclBytes[16];
  ASSERT_TRUE(InitializeAcl(reinterpret_cast<PACL>(AclBytes), sizeof AclBytes, ACL_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&Empty, TRUE, reinterpret_cast<PACL>(AclBytes), FALSE));
  SECURITY_ATTRIBUTES None{sizeof(SECURITY_ATTRIBUTES), &Empty, FALSE};
  make(&None, "closed");
  EXPECT_EQ(modeOf(Outside + "/closed.mpg"), mode_t(0600));
}

} // namespace
} // namespace shelfview::test
