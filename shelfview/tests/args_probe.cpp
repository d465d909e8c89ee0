// A program started by the tests: writes each of its arguments on a line of
// the file SHELFVIEW_ARGS_REPORT names.
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  const char *Report = std::getenv("SHELFVIEW_ARGS_REPORT");
  FILE *Out = Report ? std::fopen(Report, "w") : nullptr;
  if (!Out)
    return 1;
  for (int I = 1; I < argc; ++I)
    std::fprintf(Out, "%s\n", argv[I]);
  std::fclose(Out);
  return 0;
}
