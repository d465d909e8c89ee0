// The tape information record TapeInfo (vaultdb/kavo_records.h): making a
// blank one, filling it from a tape record, the readers behind
// KavoGetTapeInfo and KavoGetTapeInfoLight, and freeing it.
#pragma once

#include "vaultdb/kavo_records.h"
#include "vaultdb/tapes/tape_record.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <string_view>

namespace vaultdb {

// The system clock in whole seconds since 1970 (UTC). Tests move it through
// the platform's test clock.
uint32_t nowSeconds();

// A blank record: every field 0 or null except IsNeverRead 1, Status 3,
// Markvis -1, cStatus '-', the version 2.0.0 "199909101", the three open
// times now, IsLocal 1, OpenFlag 1, Genre and Subgenre 99999. Null when
// memory runs out.
TapeInfo *newBlankTapeInfo();

// Every record field of Info from a decoded tape record: numbers, texts as
// heap copies cut to their stored length, dates, UID, genres (a record whose
// genre columns still hold filler reads as 99999). Texts Info held before are
// freed. 0 or 10001.
DWORD tapeInfoFromFields(const TapeFields &Fields, TapeInfo &Info);
// The inverse, for writers of records and record files. The sizes come from
// MovieSize and IndexInfoSize; Password is stored as it stands (a digest).
void tapeFieldsFromInfo(const TapeInfo &Info, TapeFields &Fields);

// How much a reader fills.
enum class TapeReadDepth {
  Location, // no index test; the record only (callers that hold the tape lock or need none)
  Light,    // index test and the record
  Full,     // and the memo and the reference lists
};

// Reads a tape into a new record without taking the tape lock (callers take
// it when they need it). 1008 for an ID outside every ID space; 1009 for a
// free slot (Light and Full); 10001; the table's read codes; a remote or
// removable-medium tape's codes from their readers. Out is set only on
// success; PlayCounter keeps both bytes.
DWORD readTapeInfo(HWND Window, DWORD TapeID, TapeReadDepth Depth, TapeInfo **Out);

// The same for a record already read under the caller's lock.
DWORD tapeInfoFromRecord(const TapeFields &Fields, TapeInfo **Out);

// The texts of a TapeInfo are malloc'd (strdup-compatible); this copies
// Text into a new one (null when memory runs out).
char *dupTapeText(std::string_view Text);
// Replaces the text at Slot (freeing the old one); false when memory runs out.
bool setTapeText(char *&Slot, std::string_view Text);

// Frees a record and everything it owns (chains, texts, handles, mappings,
// the chained records). A null record is accepted.
void freeTapeInfo(TapeInfo *Info);

// The high byte of the packed play counter counts read handles, the low
// byte the players among them; callers are handed only the players.
inline uint16_t playersOnly(uint16_t PlayCounter) { return uint16_t(PlayCounter & 0xFF); }

// The server number in the upper 16 bits of a remote object's ID.
inline uint32_t serverNumberOf(uint32_t ID) { return ID >> 16; }

} // namespace vaultdb
