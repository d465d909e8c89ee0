// Helpers shared by the catalogue, reservation and information verbs
// (besides the reply texts of protocol/reply_text.h): database records that
// free themselves, local dates, and the pieces of request parsing that
// sscanf alone does not give.
#pragma once

#include "tvserver/connection.h"
#include "tvserver/protocol/reply_text.h"
#include "vaultdb/vaultdb.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvserver::catalogue {

// A tape record read for one verb, freed with its owner.
class TapeRecord {
public:
  explicit TapeRecord(HWND Window) : Window(Window) {}
  ~TapeRecord() { reset(); }
  TapeRecord(const TapeRecord &) = delete;
  TapeRecord &operator=(const TapeRecord &) = delete;

  DWORD readLight(uint32_t TapeID);
  DWORD readFull(uint32_t TapeID);
  const TapeInfo *operator->() const { return Info; }
  const TapeInfo &operator*() const { return *Info; }
  explicit operator bool() const { return Info != nullptr; }
  void reset();

private:
  HWND Window;
  TapeInfo *Info = nullptr;
};

// A text field of a record: empty for a null pointer.
inline const char *text(const char *Field) { return Field ? Field : ""; }

// Local dates. The database keeps local wall-clock dates; these seconds
// count from 1970-01-01 00:00 of the same wall clock (no time zone applied),
// which orders and offsets dates as the wall clock reads them.
int64_t wallSeconds(const KavoDateParts &Date);
KavoDateParts wallDate(int64_t Seconds); // fraction 0
KavoDateParts localNow();                // fraction 0
// Date fields taken from a request: true when each fits its field of
// KavoDateParts (the database checks the calendar itself).
bool dateFieldsFit(int Year, int Month, int Day, int Hour, int Minute, int Second);
KavoDateParts datePartsOf(int Year, int Month, int Day, int Hour, int Minute, int Second); // fraction 0
// Seconds since 1970 (UTC).
uint32_t unixNow();

// The text of a "%Nc" argument: the bytes from Offset to the end of Args,
// at most Max of them. Offset < 0 (the literal before it did not match)
// and an empty rest both mean "not given" (false).
bool textArgument(const char *Args, int Offset, size_t Max, std::string *Out);

// A memo as a client writes it on one line: "\r" and "\n" (backslash and
// letter) become CR and LF; every other backslash stays as it is.
std::string unescapeMemo(std::string_view Text);

} // namespace tvserver::catalogue
