// Stands in for the timer recording manager: writes how many arguments it
// was started with into the machine root, then ends.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **) {
  const char *Root = std::getenv("TAVISK_ROOT");
  if (!Root)
    return 1;
  std::string Path = std::string(Root) + "/fake_schedmgr.out";
  FILE *Out = std::fopen(Path.c_str(), "a");
  if (!Out)
    return 2;
  std::fprintf(Out, "arguments %d\n", argc - 1);
  std::fclose(Out);
  return 0;
}
