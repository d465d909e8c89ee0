// A stand-in of the reservation wizard's library: StartWiz3 appends its
// arguments to the file that SCHEDWIZ_STANDIN_LOG names, one call a line:
// the parent window as a number, the mode and the argument ("(null)" for
// none).
#include <cstdio>
#include <cstdint>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int StartWiz3(void *Parent, const char *Mode,
                                                                 const char *Argument) {
  const char *Log = std::getenv("SCHEDWIZ_STANDIN_LOG");
  if (!Log)
    return -1;
  std::FILE *Out = std::fopen(Log, "a");
  if (!Out)
    return -1;
  std::fprintf(Out, "%llu %s %s\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Parent)),
               Mode ? Mode : "(null)", Argument ? Argument : "(null)");
  std::fclose(Out);
  return 0;
}
