// tavrc SCRIPT.tvrc OUT.cpp [OUT_IDS.h INCLUDE_AS]
// Compiles a resource script into a C++ source (and its ids header). Faults
// are printed as "file:line: message" and leave no output behind.
#include "tools/tavrc/files.h"
#include "tools/tavrc/script.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Written beside, then renamed, so a killed build never leaves half a file
// that a later build would take as up to date.
bool writeFile(const fs::path &Path, const std::string &Text) {
  const fs::path Temporary = Path.string() + ".tmp";
  {
    std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
    if (!Out.write(Text.data(), static_cast<std::streamsize>(Text.size())) || !Out.flush())
      return false;
  }
  std::error_code Error;
  fs::rename(Temporary, Path, Error);
  return !Error;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3 && argc != 5) {
    std::cerr << "usage: tavrc SCRIPT.tvrc OUT.cpp [OUT_IDS.h INCLUDE_AS]\n";
    return 2;
  }
  const fs::path ScriptPath = argv[1];
  std::optional<std::vector<uint8_t>> Text = tavrc::readFileBytes(ScriptPath);
  if (!Text) {
    std::cerr << ScriptPath.string() << ": cannot read the script\n";
    return 1;
  }
  const fs::path Folder = ScriptPath.parent_path();
  tavrc::ReadFile Read = [&](const std::string &Name) { return tavrc::readFileBytes(Folder / Name); };
  tavrc::Script S;
  try {
    S = tavrc::parseScript(
        std::string_view(reinterpret_cast<const char *>(Text->data()), Text->size()), Read);
  } catch (const tavrc::ScriptError &E) {
    std::cerr << ScriptPath.string() << ":" << E.Line << ": " << E.what() << "\n";
    return 1;
  } catch (const std::exception &E) {
    std::cerr << ScriptPath.string() << ": cannot compile the script: " << E.what() << "\n";
    return 1;
  }
  const std::string Name = ScriptPath.filename().string();
  const std::string Include = argc == 5 ? argv[4] : "";
  if (argc == 5 && !writeFile(argv[3], tavrc::emitHeader(S, Name))) {
    std::cerr << argv[3] << ": cannot write\n";
    return 1;
  }
  if (!writeFile(argv[2], tavrc::emitSource(S, Name, Include))) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
