// Windows need a machine root: one temporary root per test program, removed
// when it ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

class RootEnvironment : public ::testing::Environment {
public:
  RootEnvironment() {
    std::string Template =
        (std::filesystem::temp_directory_path() / "tavisk-mfc-XXXXXX").string();
    if (!::mkdtemp(Template.data()))
      throw std::runtime_error("cannot make a temporary machine root");
    Path = Template;
    ::setenv("TAVISK_ROOT", Path.c_str(), 1);
  }
  ~RootEnvironment() override {
    std::error_code Ignored;
    std::filesystem::remove_all(Path, Ignored);
  }

private:
  std::string Path;
};

[[maybe_unused]] ::testing::Environment *Root =
    ::testing::AddGlobalTestEnvironment(new RootEnvironment);

} // namespace
