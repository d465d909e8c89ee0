// A suite library loaded by name for the life of a test, and its exports
// taken by name, as the suite's modules bind one another.
//
//   tavisk::testing::Library Qualtab("qualtab.dll");
//   auto MuxBitrate = TAVISK_EXPORT_OF(Qualtab, QualtabGetMuxBitrate);
#pragma once

#include "platform/kernel/kernel.h"

#include <gtest/gtest.h>

namespace tavisk::testing {

class Library {
public:
  explicit Library(const char *Name) : Module(LoadLibrary(Name)), LoadError(GetLastError()) {}
  ~Library() {
    if (Module)
      FreeLibrary(Module);
  }
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;

  bool loaded() const { return Module != nullptr; }
  DWORD loadError() const { return LoadError; }

  // The export Name; a missing one fails the test and gives null.
  template <class Fn> Fn get(const char *Name) const {
    FARPROC Address = Module ? GetProcAddress(Module, Name) : nullptr;
    EXPECT_NE(Address, nullptr) << "no export " << Name;
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(Address));
  }

private:
  HMODULE Module;
  DWORD LoadError;
};

} // namespace tavisk::testing

// The export of the same name as a declared function, with its type.
#define TAVISK_EXPORT_OF(Lib, Name) (Lib).get<decltype(&Name)>(#Name)
