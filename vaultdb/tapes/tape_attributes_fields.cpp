// The tape attribute setters that follow the shared course with nothing
// but their own checks: best scene, bookmark, dates, source, last played
// point and date, visual tag code, status and genre.
#include "vaultdb/tapes/tape_attributes.h"

#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/network/remote_tapes.h"
#include "vaultdb/reserve/reserve_time.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

using namespace vaultdb;

// The widest values the record's number columns take: a ten-digit column
// holds a signed 32-bit number, the others as many digits as they have.
// A larger value is refused rather than cut or wrapped into a negative one.
static constexpr uint32_t TenDigitMax = uint32_t(std::numeric_limits<int32_t>::max());
static constexpr uint32_t NoBookmark = 0xFFFFFFFF;
static constexpr uint32_t ChannelMax = 9999;
static constexpr uint32_t StatusMax = 9;

static bool isZeroDate(const KavoDateParts &Date) {
  static constexpr KavoDateParts Zero = {};
  return std::memcmp(&Date, &Zero, sizeof Date) == 0;
}

// An all-zero date clears the field; any other must pass the date check.
static DWORD checkSetterDate(const KavoDateParts &Date) {
  if (isZeroDate(Date) || checkReserveDate(Date) == 0)
    return KAVO_OK;
  return KAVO_E_BAD_DATE;
}

// The notice of a setter whose server form gave Result: posted once the
// server and its cache have the value.
static DWORD onServer(HWND Window, DWORD TapeID, DWORD Notice, DWORD Result) {
  return Result ? Result : _KavoBroadcast(Window, Notice, TapeID);
}

DWORD KavoSetTapeBestIndex(HWND Window, DWORD TapeID, DWORD Index) {
  if (placeOfTape(TapeID) == TapePlace::Server)
    return onServer(Window, TapeID, KAVO_BC_TAPE_INDEX_CHANGED,
                    net::remoteSetTapeBestIndex(Window, TapeID, Index));
  if (Index > TenDigitMax)
    return KAVO_E_TABLE_DAMAGED;
  AttributeRule Rule{KAVO_BC_TAPE_INDEX_CHANGED, true, true, MirrorFailure::Stops};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    Fields.BestScene = int32_t(Index);
    return KAVO_OK;
  });
}

DWORD KavoSetTapeBookmark(HWND Window, DWORD TapeID, DWORD Bookmark) {
  if (placeOfTape(TapeID) == TapePlace::Server)
    return onServer(Window, TapeID, KAVO_BC_TAPE_BOOKMARK_CHANGED,
                    net::remoteSetTapeBookmark(Window, TapeID, Bookmark));
  // -1 is "no bookmark", which the capsule writer sets on every capsule it
  // opens; the signed column holds it.
  if (Bookmark > TenDigitMax && Bookmark != NoBookmark)
    return KAVO_E_TABLE_DAMAGED;
  AttributeRule Rule{KAVO_BC_TAPE_BOOKMARK_CHANGED, true, true, MirrorFailure::Ignored};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    Fields.Bookmark = int32_t(Bookmark);
    return KAVO_OK;
  });
}

DWORD KavoSetTapeDeleteDate(HWND Window, DWORD TapeID, KavoDateParts Date) {
  if (DWORD Result = checkSetterDate(Date))
    return Result;
  if (placeOfTape(TapeID) != TapePlace::Local)
    return KAVO_E_BAD_TAPE_ID;
  // A movie tape's memo and references must be readable: the deletion that
  // the date asks for later needs them.
  if (DWORD Result = tapeSlotUsed(TapeID))
    return Result;
  {
    TapeInfo *Tape = nullptr;
    if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Light, &Tape))
      return Result;
    bool Movie = Tape->Type == 0;
    freeTapeInfo(Tape);
    if (Movie) {
      if (readTapeInfo(Window, TapeID, TapeReadDepth::Full, &Tape) != 0)
        return KAVO_E_TAPE_PROTECTED_DATE;
      freeTapeInfo(Tape);
    }
  }
  AttributeRule Rule{KAVO_BC_TAPE_DELETE_DATE_CHANGED, true, true, MirrorFailure::Stops};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    if (Fields.ReadOnly)
      return KAVO_E_TAPE_PROTECTED_DATE;
    if (Fields.ReadCounter != 0)
      return KAVO_E_TAPE_READ_BY_TYPE2;
    Fields.DeleteDate = Date;
    return KAVO_OK;
  });
}

DWORD KavoSetTapeRecordDate(HWND Window, DWORD TapeID, KavoDateParts Date) {
  if (DWORD Result = checkSetterDate(Date))
    return Result;
  if (placeOfTape(TapeID) == TapePlace::Server)
    return net::remoteSetTapeRecordDate(Window, TapeID, Date);
  AttributeRule Rule{0, false, false, MirrorFailure::Stops};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    Fields.RecDate = Date;
    return KAVO_OK;
  });
}

DWORD KavoSetTapeSource(HWND Window, DWORD TapeID, DWORD Channel, const char *Caption) {
  std::string_view Text = Caption ? Caption : "";
  if (Text.size() > 256)
    return KAVO_E_CAPTION_TOO_LONG;
  if (placeOfTape(TapeID) == TapePlace::Server)
    return onServer(Window, TapeID, KAVO_BC_TAPE_SOURCE_CHANGED,
                    net::remoteSetTapeSource(Window, TapeID, Channel, Caption));
  // The channel column keeps the low 16 bits in four digits.
  uint32_t Low = Channel & 0xFFFF;
  if (Low > ChannelMax)
    return KAVO_E_TABLE_DAMAGED;
  AttributeRule Rule{KAVO_BC_TAPE_SOURCE_CHANGED, false, false, MirrorFailure::Ignored};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    std::memcpy(Fields.Caption, Text.data(), Text.size());
    Fields.Caption[Text.size()] = 0;
    Fields.Channel = int32_t(Low);
    return KAVO_OK;
  });
}

DWORD KavoSetTapeLastPlayedPoint(HWND Window, DWORD TapeID, DWORD Point) {
  if (placeOfTape(TapeID) == TapePlace::Server)
    return net::remoteSetTapeLastPlayedPoint(Window, TapeID, Point);
  KavoDateParts Now = nowDateParts();
  if (Point > TenDigitMax)
    return KAVO_E_TABLE_DAMAGED;
  AttributeRule Rule{0, false, false, MirrorFailure::Stops};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    Fields.LastPlayed = int32_t(Point);
    Fields.LastPlayedDate = Now;
    return KAVO_OK;
  });
}

DWORD KavoSetTapeLastPlayedDate(HWND Window, DWORD TapeID) {
  if (placeOfTape(TapeID) == TapePlace::Server)
    return net::remoteSetTapeLastPlayedDate(Window, TapeID);
  KavoDateParts Now = nowDateParts();
  AttributeRule Rule{0, false, false, MirrorFailure::Stops};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    Fields.LastPlayedDate = Now;
    return KAVO_OK;
  });
}

DWORD KavoSetTapeMarkvis(HWND Window, DWORD TapeID, int32_t Code) {
  if (Code < -1 || Code > 99999999)
    return KAVO_E_BAD_MARKVIS;
  AttributeRule Rule{KAVO_BC_TAPE_MARKVIS_CHANGED, true, false, MirrorFailure::Ignored};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    Fields.Markvis = Code;
    return KAVO_OK;
  });
}

DWORD KavoSetTapeStatus(HWND Window, DWORD TapeID, DWORD Status) {
  if (Status > StatusMax)
    return KAVO_E_TABLE_DAMAGED;
  if (placeOfTape(TapeID) != TapePlace::Local)
    return KAVO_E_BAD_TAPE_ID;
  if (DWORD Result = tapeSlotUsed(TapeID))
    return Result;
  DWORD Result = updateTapeRecordLocked(TapeID, [&](TapeFields &Fields) -> DWORD {
    Fields.Status = int32_t(Status);
    return KAVO_OK;
  });
  // Clients are told even when the table write failed: the record may be
  // partly written, and they should read it again.
  if (Result == KAVO_E_TABLE_OPEN || Result == KAVO_E_TABLE_WRITE) {
    _KavoBroadcast(Window, KAVO_BC_TAPE_STATUS_CHANGED, TapeID);
    return Result;
  }
  if (Result)
    return Result;
  if (DWORD Mirror = mirrorRecordFile(Window, TapeID))
    return Mirror;
  return _KavoBroadcast(Window, KAVO_BC_TAPE_STATUS_CHANGED, TapeID);
}

DWORD KavoSetTapeGenreCode(HWND Window, DWORD TapeID, DWORD Genre, DWORD Subgenre) {
  if (!isValidGenreCode(Genre))
    return KAVO_E_BAD_GENRE;
  if (!isValidGenreCode(Subgenre))
    return KAVO_E_BAD_SUBGENRE;
  AttributeRule Rule{KAVO_BC_TAPE_INDEX_CHANGED, true, true, MirrorFailure::Stops};
  return setLocalAttribute(Window, TapeID, Rule, [&](TapeFields &Fields) -> DWORD {
    Fields.GenreCode = int32_t(Genre);
    Fields.SubgenreCode = int32_t(Subgenre);
    return KAVO_OK;
  });
}
