// The components that machine set-up installs, in order.
#pragma once

#include "tools/setup/setup.h"

#include <span>

namespace tavisk::setup {

struct Component {
  const char *Name;
  bool (*Install)(const Installation &Where, std::string *Error);
};

std::span<const Component> components();

} // namespace tavisk::setup
