// Stands in for a player installer: records that it ran, and with how many
// arguments, in the file ROAMVIEW_STANDIN_MARK names.
#include <cstdlib>
#include <fstream>

int main(int Argc, char **) {
  if (const char *Mark = std::getenv("ROAMVIEW_STANDIN_MARK"))
    std::ofstream(Mark) << "ran with " << Argc - 1 << " arguments\n";
  return 0;
}
