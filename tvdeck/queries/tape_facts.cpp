// The tape queries that read one record or ask the outside GOP library once:
// the time of a byte position, the decoder level, the last played point,
// and the small facts the windows show.
#include "tvdeck/queries/tape_queries.h"

#include "tvdeck/queries/length_rules.h"

#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/outside/gopinfo/gopinfo.h"
#include "vaultdb/vaultdb.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tvdeck {

namespace {

// Bytes a second of a VideoCD stream: every MPEG-1 capsule is timed by it.
constexpr uint64_t Mpeg1BytesPerSecond = 174300;

// A tape record read for one question, freed on every path.
class TapeRecord {
public:
  TapeRecord(HWND Window, DWORD TapeID) : Window(Window) {
    // A failed read leaves Info null, which makes the bool test false and the destructor free
    // nothing.
    if (KavoGetTapeInfo(Window, TapeID, &Info) != 0)
      Info = nullptr;
  }
  ~TapeRecord() {
    if (Info)
      KavoFreeTape(Window, Info);
  }
  // A copy would free the same record a second time.
  TapeRecord(const TapeRecord &) = delete;
  TapeRecord &operator=(const TapeRecord &) = delete;

  // Test the object as a bool first: after a failed read this pointer is null.
  const TapeInfo *operator->() const { return Info; }
  explicit operator bool() const { return Info != nullptr; }

private:
  HWND Window;
  TapeInfo *Info = nullptr;
};

} // namespace

CTapeQueries::CTapeQueries(ITapeQueryHost &Host) : Host(Host) {}

// Text beyond 511 characters is cut off by vsnprintf, which still ends it with a null.
void CTapeQueries::trace(const char *Format, ...) {
  char Buffer[512];
  va_list Args;
  va_start(Args, Format);
  std::vsnprintf(Buffer, sizeof Buffer, Format, Args);
  va_end(Args);
  Host.queryTrace(Buffer);
}

// Keeps the kind and rate of one tape, so repeated questions about it skip the opening. The
// division drops the fraction before the step to milliseconds: for kind 2 with a rate of 500,000,
// position 1,450,000 gives 2 seconds, so 2000.
DWORD CTapeQueries::Byte2Time(HWND Window, DWORD TapeID, uint64_t Position) {
  if (!Byte2TimeCache || Byte2TimeCache->TapeID != TapeID) {
    TapeInfo *Tape = nullptr;
    if (KavoOpenTape(Window, &Tape, TapeID, 0) == 0) {
      DWORD Info[5] = {};
      // Nonzero means success here, unlike the Kavo calls, where 0 does.
      if (PiGetMpegInfoLight(Info, Tape) != 0) {
        // A kind above 2 is not cached, so the next question about that tape opens it again.
        if (Info[0] <= 2) {
          Byte2TimeCache = MpegFacts{TapeID, {}};
          std::memcpy(Byte2TimeCache->Info, Info, sizeof Info);
        } else {
          trace("UnKnown Mpeg!\n");
        }
      }
      KavoCloseTape(Window, Tape);
    }
  }
  // After a failed analysis the cache may still hold an earlier tape, whose rate must not be used
  // for this one.
  if (!Byte2TimeCache || Byte2TimeCache->TapeID != TapeID) {
    trace("UnKnown Tape ID!\n");
    return 0;
  }
  uint64_t Seconds = 0;
  const DWORD Kind = Byte2TimeCache->Info[0], Rate = Byte2TimeCache->Info[1];
  if (Kind == 0 || Kind == 1) {
    Seconds = Position / Mpeg1BytesPerSecond;
  } else if (Kind == 2) {
    Seconds = Rate ? Position / Rate : 0;
  } else {
    trace("UnKnown Mpeg2!\n");
    return 0;
  }
  const DWORD Result = DWORD(Seconds * 1000);
  trace("CRerarApp::Byte2Time(dwReturn=%lu)OUT\n", (unsigned long)Result);
  return Result;
}

// Byte2Time compares only the tape ID, so facts that changed under the same ID are read anew only
// after this call.
void CTapeQueries::apClearByte2TimeCache() { Byte2TimeCache.reset(); }

DWORD CTapeQueries::apGetDecoderLV(HWND Window, DWORD TapeID) {
  trace("★CRerarApp::apGetDecoderLV()\n");
  const bool Recording = Host.queryIsRecordingTape();
  int Quality = 0;
  {
    // The inner block frees the record before the host and the quality table are asked.
    TapeRecord Record(Window, TapeID);
    if (!Record)
      return decoderLevelWord(0, Recording);
    Quality = int(Record->Quality);
  }
  const int Default = Host.queryDefaultTapeQuality();
  // During a recording the default quality counts as well as the tape's own; otherwise the tape's
  // alone decides.
  const int Level = Recording ? QualtabGetDecordLvWhenRecording(Quality, Default) : QualtabGetDecordLv(Quality);
  trace("★★★Play Quality::%d, Recording Quality::%d, Result::%d\n", Quality, Default, Level);
  // A negative level gets the same word as level 0, 0x33333333.
  if (Level < 0)
    return decoderLevelWord(Level, Recording);
  trace("★★★Decorder Level[%lu]\n", (unsigned long)Level);
  return decoderLevelWord(Level, Recording);
}

// Writes through the host's main window, not the one passed in. A failure is only traced; the
// caller does not learn of it.
void CTapeQueries::apWriteLastPlayedPos(HWND, DWORD TapeID, DWORD Position) {
  trace("apWriteLastPlayedPos(%lu)\n", (unsigned long)Position);
  if (DWORD Result = KavoSetTapeLastPlayedPoint(Host.queryMainWindow(), TapeID, Position))
    trace("KavoSetTapeLastPlayedPoint(%d) failed\n", int(Result));
}

DWORD CTapeQueries::apGetValidTapeID(DWORD TapeID) {
  HWND Window = Host.queryMainWindow();
  // The temporary record is freed at the end of this condition, before the first tape is looked
  // up.
  if (TapeRecord(Window, TapeID))
    return TapeID;
  DWORD First = 0;
  return KavoFirstTape(Window, &First, 0) == 0 ? First : 0;
}

DWORD CTapeQueries::apGetBookmark(DWORD TapeID) {
  TapeRecord Record(Host.queryMainWindow(), TapeID);
  return Record ? Record->Bookmark : 0xFFFFFFFFu;
}

// HasText must not be null: it is written before the record is read. A null caption and an empty
// one both count as no text.
DWORD CTapeQueries::apGetSource(HWND Window, DWORD TapeID, BOOL *HasText) {
  *HasText = FALSE;
  TapeRecord Record(Window, TapeID);
  if (!Record)
    return 0;
  *HasText = Record->Caption && Record->Caption[0] ? TRUE : FALSE;
  return Record->Channel;
}

BOOL CTapeQueries::apGetRecordableTime(HWND, DWORD *Time) {
  HWND Window = Host.queryMainWindow();
  DWORD Quality = 0;
  if (KavoGetTapeStandardInfo(Window, &Quality) != 0)
    return FALSE;
  MediaInfo Media{};
  if (KavoGetTotalMediaInfo2(Window, Quality, &Media, Time) != 0) {
    *Time = 0;
    return FALSE;
  }
  return TRUE;
}

// Server 0 means a local tape; a failed lookup also answers FALSE.
BOOL CTapeQueries::apIsRemoteTape(DWORD TapeID) {
  uint16_t Server = 0;
  return KavoGetServerIDFromTapeID(Host.queryMainWindow(), &Server, TapeID) == 0 && Server != 0;
}

// The server is looked up first, so a local tape costs no record read. Either status mark is
// enough.
BOOL CTapeQueries::apIsRemoteRecordingTape(HWND Window, DWORD TapeID) {
  uint16_t Server = 0;
  if (KavoGetServerIDFromTapeID(Window, &Server, TapeID) != 0 || Server == 0)
    return FALSE;
  TapeRecord Record(Window, TapeID);
  return Record && (Record->Status == 2 || Record->cStatus == 'W');
}

// TRUE says that the lookup worked, not that the tape is remote: a local tape gives TRUE with
// Server 0.
BOOL CTapeQueries::apGetServerID(DWORD TapeID, DWORD *Server) {
  uint16_t Number = 0;
  if (KavoGetServerIDFromTapeID(Host.queryMainWindow(), &Number, TapeID) != 0) {
    *Server = 0;
    return FALSE;
  }
  *Server = Number;
  return TRUE;
}

BOOL CTapeQueries::apEvalNotice(WPARAM WParam, LPARAM LParam, DWORD Out[3]) {
  DWORD Parts[3] = {};
  if (KavoEvalBroadcastMessage2(DWORD(WParam), DWORD(LParam), Parts) != 0)
    return FALSE;
  // Out is written only on success. The size is taken from Parts because Out, as a parameter, is a
  // pointer.
  std::memcpy(Out, Parts, sizeof Parts);
  return TRUE;
}

std::string CTapeQueries::apGetTapeQualityCaption(int TapeQuality) {
  char Caption[64] = {};
  // Only a negative result is a failure here.
  if (QualtabGetCaptionFromTQ(Caption, TapeQuality) < 0)
    return "UnKnown";
  return Caption;
}

BOOL CTapeQueries::apChandbToKavo(uint16_t Band, uint16_t Channel, uint16_t *ChannelID) {
  *ChannelID = 0;
  // The library takes the channel before the band, the reverse of this method's order.
  return CHANDB_CHANDBtoKavo(Channel, Band, ChannelID) == 0;
}

} // namespace tvdeck
