#include "tools/tavrc/files.h"

#include <fstream>
#include <iterator>

namespace tavrc {

std::optional<std::vector<uint8_t>> readFileBytes(const std::filesystem::path &Path) {
  // A folder opens as a stream and then fails inside the first read, which
  // the stream reports by throwing; a pipe would block the build.
  std::error_code Error;
  if (!std::filesystem::is_regular_file(Path, Error))
    return std::nullopt;
  try {
    std::ifstream In(Path, std::ios::binary);
    if (!In)
      return std::nullopt;
    std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (In.bad())
      return std::nullopt;
    return Bytes;
  } catch (const std::ios_base::failure &) {
    return std::nullopt;
  }
}

} // namespace tavrc
