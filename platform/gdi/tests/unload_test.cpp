// Unloading a module that draws: the gdi family and the drawing libraries
// under it stay loaded for the process's life. The pixel library keeps what
// its start-up allocates until the process ends and frees nothing when it
// is unloaded, so unloading it lost those bytes at every load and free of
// a drawing module (a leak report that ended every such program under the
// leak checker), and loading it again ran its start-up once more.
//
// A program of its own that links only the kernel family, so the module's
// load is what brings the drawing libraries in.
#include "platform/kernel/kernel.h"
#include "platform/kernel/testing/temp_root.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

bool loaded(const char *Library) {
  void *Handle = ::dlopen(Library, RTLD_LAZY | RTLD_NOLOAD);
  if (Handle)
    ::dlclose(Handle);
  return Handle != nullptr;
}

TEST(DrawingModuleUnload, KeepsTheDrawingLibrariesLoaded) {
  tavisk::kernel::test::TempRoot Root("gdi-unload");
  ::setenv("TAVISK_LIBRARY_PATH", GDI_MODULE_DIR, 1);
  ASSERT_FALSE(loaded("libcairo.so.2")) << "this program must not link the drawing libraries";
  for (int Round = 0; Round < 3; ++Round) {
    HMODULE Module = LoadLibrary("drawing_module.dll");
    ASSERT_NE(Module, nullptr) << Round;
    auto Draw = reinterpret_cast<BOOL (*)()>(reinterpret_cast<void *>(GetProcAddress(Module, "DrawSquare")));
    ASSERT_NE(Draw, nullptr);
    EXPECT_TRUE(Draw());
    EXPECT_TRUE(FreeLibrary(Module));
    EXPECT_FALSE(loaded(GDI_MODULE_DIR "/drawing_module.so")) << "the module itself is unloaded";
    EXPECT_TRUE(loaded("libtavisk_gdi.so")) << Round;
    EXPECT_TRUE(loaded("libcairo.so.2")) << Round;
    EXPECT_TRUE(loaded("libpixman-1.so.0")) << Round;
  }
  ::unsetenv("TAVISK_LIBRARY_PATH");
}

} // namespace
