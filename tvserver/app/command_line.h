// The program's command-line options "-hide" and "-exit".
#pragma once

#include <string_view>

namespace tvserver {

// An option counts where it is followed by the end of the line or a space.
bool hasOption(std::string_view CommandLine, std::string_view Option);

struct StartOptions {
  bool Hide = false;
  bool Exit = false;
};
StartOptions parseStartOptions(std::string_view CommandLine);

} // namespace tvserver
