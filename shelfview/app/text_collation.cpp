#include "shelfview/app/text_collation.h"

#include "platform/kernel/kernel.h"

#include <unicode/ucol.h>

#include <cstring>
#include <memory>

namespace shelfview {

namespace {

struct CollatorClose {
  void operator()(UCollator *C) const { ucol_close(C); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorClose>;

// Case is the third level of a collation: comparing to the second level
// leaves it out and keeps accents and the Japanese kana distinctions.
CollatorPtr makeCollator(LANGID Language) {
  UErrorCode Status = U_ZERO_ERROR;
  const char *Locale = PRIMARYLANGID(Language) == LANG_JAPANESE ? "ja" : "en_US";
  CollatorPtr C(ucol_open(Locale, &Status));
  if (U_FAILURE(Status))
    return nullptr;
  ucol_setStrength(C.get(), UCOL_SECONDARY);
  return C;
}

struct ThreadCollator {
  LANGID Language = 0xFFFF;
  CollatorPtr Collator;
};

UCollator *collatorFor(LANGID Language) {
  thread_local ThreadCollator Cached;
  if (Cached.Language != Language) {
    Cached.Collator = makeCollator(Language);
    Cached.Language = Language;
  }
  return Cached.Collator.get();
}

} // namespace

int collateText(std::string_view A, std::string_view B) {
  UCollator *C = collatorFor(GetUserDefaultLangID());
  if (!C) {
    // No collation data: plain byte order keeps the sort total.
    const int R = A.compare(B);
    return R < 0 ? -1 : R > 0;
  }
  UErrorCode Status = U_ZERO_ERROR;
  const UCollationResult R =
      ucol_strcollUTF8(C, A.data(), int32_t(A.size()), B.data(), int32_t(B.size()), &Status);
  if (U_FAILURE(Status)) {
    const int Plain = A.compare(B);
    return Plain < 0 ? -1 : Plain > 0;
  }
  return R == UCOL_LESS ? -1 : R == UCOL_GREATER ? 1 : 0;
}

} // namespace shelfview
