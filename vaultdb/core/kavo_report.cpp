#include "vaultdb/core/kavo_report.h"

#include "vaultdb/vaultdb.h"

#include <cstdarg>
#include <cstdio>

// Each report has its own 1024-byte buffer, like the original's, so a long
// text is cut there rather than overflowing anything.
static int formatReport(const char *Banner, const char *Sentence, const char *Text) {
  char Buffer[1024];
  int Length = std::snprintf(Buffer, sizeof(Buffer), "%s\n%s\n%s", Banner, Sentence, Text ? Text : "");
  if (Length < 0)
    return 0;
  return Length < int(sizeof(Buffer)) ? Length : int(sizeof(Buffer)) - 1;
}

int _KavoMessage(const char *Text) {
  return formatReport(" *** VAULTDBMessage ***", "The recordings database reports:", Text);
}

int _KavoWarning(const char *Text) {
  return formatReport(" *** VAULTDBWarning ***", "The recordings database met something unexpected:", Text);
}

int _KavoError(const char *Text) {
  return formatReport(" *** VAULTDBError ***", "The recordings database met an error:", Text);
}

namespace vaultdb {

void reportError(const char *Format, ...) {
  char Text[1024];
  va_list Args;
  va_start(Args, Format);
  std::vsnprintf(Text, sizeof(Text), Format, Args);
  va_end(Args);
  _KavoError(Text);
}

} // namespace vaultdb
