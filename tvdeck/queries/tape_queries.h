// CTapeQueries: what the viewer's windows ask about a tape. A capsule's
// playing length from the presentation stamps of its own program stream,
// the time of a byte position, the decoder level to play it with, and a few
// facts of its tape record. The application object owns one and answers
// the windows through it.
//
// The length of a local capsule costs at most 700 block reads whatever the
// capsule's size: the first video stamp among its first 100 blocks of 2,048
// bytes, the last among its last 100 blocks (then 200, up to 600 when the end
// holds none).
#pragma once

#include "platform/kernel/kernel.h"

#include <cstdint>
#include <optional>
#include <string>

struct TapeInfo;

namespace tvdeck {

// What the queries need of the application object.
class ITapeQueryHost {
public:
  virtual ~ITapeQueryHost() = default;
  // The database client window of the calling thread: the main window.
  virtual HWND queryMainWindow() = 0;
  // One trace line, formatted (the trace writer stamps and caps it).
  virtual void queryTrace(const std::string &Message) = 0;
  // Whether the capture component names a tape it records now.
  virtual bool queryIsRecordingTape() = 0;
  // The tape quality the user last chose for recordings.
  virtual int queryDefaultTapeQuality() = 0;
};

class CTapeQueries {
public:
  explicit CTapeQueries(ITapeQueryHost &Host);
  CTapeQueries(const CTapeQueries &) = delete;
  CTapeQueries &operator=(const CTapeQueries &) = delete;

  // ---- Lengths -------------------------------------------------------------
  // The first video PTS among the first 100 blocks (0 when none); -1 when the
  // tape cannot be opened, sought or read.
  int64_t Get1stPts(DWORD TapeID, HWND Window);
  // The last video PTS near the end (0 when none); -1 on failure.
  int64_t GetLastPts(DWORD TapeID, HWND Window);
  int64_t getLastPtsSub(TapeInfo *Tape);
  // The playing length in milliseconds: the stored length of a quality-2 or
  // remote tape, else the span of the capsule's video stamps. A span whose
  // last stamp lies below the first crossed the 33-bit wrap; one still
  // negative or longer than a day is no length (result 0, inexact).
  BOOL GetPTSLength(DWORD TapeID, HWND Window, DWORD *Length);
  // Set by GetPTSLength: the length came from the capsule itself (or the
  // stored length of a quality-2 tape).
  BOOL m_bLengthExact = TRUE;

  // ---- Positions -------------------------------------------------------------
  // Whole seconds of a byte position, in milliseconds; 0 when unknown.
  DWORD Byte2Time(HWND Window, DWORD TapeID, uint64_t Position);
  void apClearByte2TimeCache();

  // ---- Tape facts --------------------------------------------------------------
  // The word handed to the playback decoder for the tape's quality.
  DWORD apGetDecoderLV(HWND Window, DWORD TapeID);
  void apWriteLastPlayedPos(HWND Unused, DWORD TapeID, DWORD Position);
  // The tape when its record can be read, else the database's first tape,
  // else 0.
  DWORD apGetValidTapeID(DWORD TapeID);
  // The tape's bookmark; 0xFFFFFFFF when its record cannot be read.
  DWORD apGetBookmark(DWORD TapeID);
  // The tape's source (channel) number, and whether it has a source text;
  // both 0 when its record cannot be read.
  DWORD apGetSource(HWND Window, DWORD TapeID, BOOL *HasText);
  // Milliseconds that fit into the free space at the default tape quality.
  BOOL apGetRecordableTime(HWND Unused, DWORD *Time);
  BOOL apIsRemoteTape(DWORD TapeID);
  BOOL apIsRemoteRecordingTape(HWND Window, DWORD TapeID);
  BOOL apGetServerID(DWORD TapeID, DWORD *Server);
  // A database notice 1802 split into sender type, code and value.
  BOOL apEvalNotice(WPARAM WParam, LPARAM LParam, DWORD Out[3]);
  std::string apGetTapeQualityCaption(int TapeQuality);
  BOOL apChandbToKavo(uint16_t Band, uint16_t Channel, uint16_t *ChannelID);

  // Blocks of 2,048 bytes read by the stamp scans since construction.
  uint64_t blocksRead() const { return BlocksRead; }

private:
  int64_t firstPts(TapeInfo *Tape, HWND Window);
  int64_t lastPts(TapeInfo *Tape, HWND Window);
  void trace(const char *Format, ...) __attribute__((format(printf, 2, 3)));

  ITapeQueryHost &Host;
  // The tape Byte2Time analysed last, its MPEG kind and byte rate.
  struct MpegFacts {
    DWORD TapeID;
    DWORD Info[5];
  };
  std::optional<MpegFacts> Byte2TimeCache;
  uint64_t BlocksRead = 0;
};

} // namespace tvdeck
