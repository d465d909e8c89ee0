/*
 * Turns argument text into numbers and a tape into its name; null input yields no numbers or an
 * empty name.
 */
#include "tvserver/transfer/transfer_util.h"

#include "tvserver/app/server_app.h"
#include "vaultdb/vaultdb.h"

#include <cstdio>
#include <cstdlib>

namespace tvserver {

int scanNumbers(const char *Args, int64_t *Out, int Max) {
  const char *P = Args ? Args : "";
  int Count = 0;
  while (Count < Max) {
    char *End = nullptr;
    long long Value = std::strtoll(P, &End, 10);
    // No digits were consumed: "7 x 9" stores 7, stops at x and returns 1.
    if (End == P)
      break;
    Out[Count++] = Value; // strtoll saturates at the ends of the range
    P = End;
  }
  return Count;
}

std::string tapeName(const TapeInfo *Tape) { return Tape && Tape->Name ? Tape->Name : ""; }

} // namespace tvserver
