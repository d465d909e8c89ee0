// A second process for the network tests: opens the network part of the
// database at the root given (not as its first client), walks the tapes of
// every connected server's cache and writes their IDs, one a line, to the
// report file given.
#include "vaultdb/core/db_paths.h"
#include "vaultdb/network/net_objects.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>

int main(int Count, char **Arguments) {
  if (Count < 3)
    return 2;
  if (_KavoBuildDbPaths(Arguments[1]) != 0)
    return 3;
  if (_KavoOpenNetworkCache(nullptr, 0) != 0)
    return 4;
  std::FILE *Report = std::fopen(Arguments[2], "w");
  if (!Report)
    return 5;
  DWORD ID = 0;
  DWORD Result = KavoFirstNetworkTape(nullptr, &ID, 0, 0, 0);
  for (int I = 0; Result == 0 && ID && I < 1000; ++I) {
    std::fprintf(Report, "%lu\n", (unsigned long)ID);
    Result = KavoNextNetworkTape(nullptr, &ID, ID, 0, 0, 0);
  }
  std::fprintf(Report, "end %lu\n", (unsigned long)Result);
  std::fclose(Report);
  _KavoCloseNetworkCache();
  return 0;
}
