// The files under a folder, kept aside and put back in place between the
// rounds of a test that kills an operation at every step.
//
// A round changes little, so putting back must cost little: files are
// rewritten where they are (a handle the library keeps stays on its file)
// and only in the blocks that differ. Blocks of zeros are not kept, and the
// holes of a sparse file are skipped on both sides without reading them: a
// tape waiting for its timer recording has data files of tens of megabytes
// that hold nothing yet, and reading those in full every round made the kill
// loop take minutes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace vaultdb::test {

class FolderSnapshot {
public:
  void take(const std::filesystem::path &From);
  // Removes the files the snapshot does not have and puts the others back
  // as they were, holes included.
  void restore() const;

private:
  struct Image {
    uint64_t Size = 0;
    std::map<uint64_t, std::string> Blocks; // by offset: the blocks holding other than zeros
  };
  static Image imageOf(const std::filesystem::path &Path);
  static void putBack(const std::filesystem::path &Path, const Image &Was);

  std::filesystem::path Root;
  std::map<std::filesystem::path, Image> Files;
};

} // namespace vaultdb::test
