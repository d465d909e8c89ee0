/*
 * Finds options by searching the raw command line, without splitting it into arguments.
 */
#include "tvserver/app/command_line.h"

namespace tvserver {

bool hasOption(std::string_view CommandLine, std::string_view Option) {
  for (size_t At = CommandLine.find(Option); At != std::string_view::npos;
       At = CommandLine.find(Option, At + 1)) {
    // In "-hidden -hide" the first match is followed by 'd', so the search goes on to the second.
    size_t After = At + Option.size();
    if (After == CommandLine.size() || CommandLine[After] == ' ')
      return true;
  }
  return false;
}

StartOptions parseStartOptions(std::string_view CommandLine) {
  return {hasOption(CommandLine, "-hide"), hasOption(CommandLine, "-exit")};
}

} // namespace tvserver
