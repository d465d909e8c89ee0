// Exports of the suite's libraries bound by name, as the suite's modules
// bind them: the demo loads the libraries only after it has set up the
// machine, since they read their tables when they are attached.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdio>
#include <cstdlib>

namespace tavisk::demo {

template <class Fn> Fn exportOf(HMODULE Library, const char *Name) {
  auto Address = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(Library, Name)));
  if (!Address) {
    std::fprintf(stderr, "tavisk-demo: the library lacks %s\n", Name);
    std::exit(1);
  }
  return Address;
}

} // namespace tavisk::demo

#define EXPORT_OF(Library, Name) tavisk::demo::exportOf<decltype(&Name)>(Library, #Name)
