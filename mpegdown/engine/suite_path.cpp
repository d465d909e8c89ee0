/*
 * Cuts drive and folder off the front and the extension off the back, so the four parts joined in
 * order give the path again.
 */
#include "mpegdown/engine/suite_path.h"

namespace mpegdown {

SplitPath splitPath(const std::string &Path) {
  SplitPath P;
  std::string Rest = Path;
  if (Rest.size() >= 2 && Rest[1] == ':') {
    P.Drive = Rest.substr(0, 2);
    Rest.erase(0, 2);
  }
  const size_t Slash = Rest.find_last_of("\\/");
  if (Slash != std::string::npos) {
    P.Directory = Rest.substr(0, Slash + 1);
    Rest.erase(0, Slash + 1);
  }
  // The folder is already gone, so C:\a.b\c gets no extension.
  const size_t Dot = Rest.find_last_of('.');
  if (Dot != std::string::npos) {
    P.Extension = Rest.substr(Dot);
    Rest.erase(Dot);
  }
  P.Title = Rest;
  return P;
}

} // namespace mpegdown
