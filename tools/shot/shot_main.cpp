// tavisk-shot: the picture and description of a window of any running
// program of the machine root, found by handle, title or class.
//
//   tavisk-shot --title "Recorder" --png recorder.png --describe
//   tavisk-shot --class TaviskMain --png main.png
//   tavisk-shot --handle 0x10010 --describe
#include "platform/user/render.h"
#include "platform/user/user.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
  std::fprintf(stderr, "usage: tavisk-shot (--handle N | --title TEXT | --class NAME) "
                       "[--png FILE] [--describe]\n");
  return 2;
}

} // namespace

int main(int Argc, char **Argv) {
  const char *Title = nullptr, *Class = nullptr, *Png = nullptr;
  unsigned long Handle = 0;
  bool Describe = false;
  for (int I = 1; I < Argc; ++I) {
    const bool HasValue = I + 1 < Argc;
    if (!std::strcmp(Argv[I], "--handle") && HasValue)
      Handle = std::strtoul(Argv[++I], nullptr, 0);
    else if (!std::strcmp(Argv[I], "--title") && HasValue)
      Title = Argv[++I];
    else if (!std::strcmp(Argv[I], "--class") && HasValue)
      Class = Argv[++I];
    else if (!std::strcmp(Argv[I], "--png") && HasValue)
      Png = Argv[++I];
    else if (!std::strcmp(Argv[I], "--describe"))
      Describe = true;
    else
      return usage();
  }
  if ((!Handle && !Title && !Class) || (!Png && !Describe))
    return usage();
  HWND Window = Handle ? reinterpret_cast<HWND>(static_cast<uintptr_t>(Handle))
                       : FindWindow(Class, Title);
  if (!Window || !IsWindow(Window)) {
    std::fprintf(stderr, "tavisk-shot: no such window\n");
    return 1;
  }
  if (Png && !tavisk::ui::renderWindowToPng(Window, Png)) {
    std::fprintf(stderr, "tavisk-shot: could not render the window (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return 1;
  }
  if (Describe) {
    std::optional<std::string> Text = tavisk::ui::describeWindow(Window);
    if (!Text) {
      std::fprintf(stderr, "tavisk-shot: the window is gone\n");
      return 1;
    }
    std::fputs(Text->c_str(), stdout);
  }
  return 0;
}
