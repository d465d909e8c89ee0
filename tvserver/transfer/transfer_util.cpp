#include "tvserver/transfer/transfer_util.h"

#include "tvserver/app/server_app.h"
#include "vaultdb/vaultdb.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace tvserver {

int scanNumbers(const char *Args, int64_t *Out, int Max) {
  const char *P = Args ? Args : "";
  int Count = 0;
  while (Count < Max) {
    char *End = nullptr;
    long long Value = std::strtoll(P, &End, 10);
    if (End == P)
      break;
    Out[Count++] = Value; // strtoll saturates at the ends of the range
    P = End;
  }
  return Count;
}

void sendFormat(Connection &C, const char *Format, ...) {
  char Line[256];
  va_list Arguments;
  va_start(Arguments, Format);
  std::vsnprintf(Line, sizeof Line, Format, Arguments);
  va_end(Arguments);
  C.sendLine(Line);
}

std::string resourceWithName(unsigned Id, std::string_view Name) {
  std::string Text = resourceText(Id);
  size_t At = Text.find("%s");
  if (At != std::string::npos)
    Text.replace(At, 2, Name);
  return Text;
}

std::string tapeName(const TapeInfo *Tape) { return Tape && Tape->Name ? Tape->Name : ""; }

} // namespace tvserver
