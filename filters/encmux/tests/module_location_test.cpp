// The filter made by a program that does not live in the suite's program
// folder: its libraries must come from where the registry says the suite is,
// not from the creating program's folder or a search path.
#include "filters/encmux/encmux.h"
#include "tools/testing/temp_machine_root.h"

#include "platform/com/com.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Hides the test environment's library search path for the fixture's life,
// so only what the registry names can be found.
class NoLibrarySearchPath {
public:
  NoLibrarySearchPath() {
    if (const char *Value = std::getenv("TAVISK_LIBRARY_PATH"))
      Saved = Value;
    ::unsetenv("TAVISK_LIBRARY_PATH");
  }
  ~NoLibrarySearchPath() {
    if (Saved)
      ::setenv("TAVISK_LIBRARY_PATH", Saved->c_str(), 1);
  }
  NoLibrarySearchPath(const NoLibrarySearchPath &) = delete;
  NoLibrarySearchPath &operator=(const NoLibrarySearchPath &) = delete;

private:
  std::optional<std::string> Saved;
};

class EncmuxOutsideProgramFolder : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override {
    TempMachineRoot::SetUp();
    if (HasFatalFailure())
      return;
    Hidden.emplace();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
    Hidden.reset();
    TempMachineRoot::TearDown();
  }

  std::optional<NoLibrarySearchPath> Hidden;
};

TEST_F(EncmuxOutsideProgramFolder, IsCreatedWithItsLibrariesFromBesideItsRegisteredModule) {
  IBaseFilter *Filter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Encmux, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void **>(&Filter)),
            S_OK);
  ASSERT_NE(Filter, nullptr);
  Filter->Release();
}

} // namespace
