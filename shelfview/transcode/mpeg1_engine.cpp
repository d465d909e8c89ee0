/*
 * Converts a movie from the capsule database with a transcoder and writes index records with small
 * pictures along the way. Run reads the source twice: first until the transcoder has recognised
 * the stream, then from position 0 to convert it. While converting, a block goes in, and the
 * output that comes back passes to WriteOutput, the scene buffer and the progress display. Block
 * serves as both input and output buffer, so fetching output overwrites the source bytes just
 * read. Cancelling the progress is the common stop signal: a failing step cancels and returns, and
 * the loops end when they test it.
 */
#include "shelfview/transcode/mpeg1_engine.h"

#include "shelfview/lib/capsule_workers.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/tape_api.h"
#include "shelfview/lib/worker_rules.h"
#include "shelfview/thumbdec/mpeg_thumbnail.h"

#include "platform/mfc/mfc.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace shelfview {

namespace {

constexpr size_t SceneBufferBytes = 1048576;
constexpr uint32_t CapsuleHeaderBytes = 328;
constexpr size_t AudioKindOffset = 6;
// As NextMark this stands for no further change of audio kind: no real position reaches it, so
// SceneStep stops asking for marks.
constexpr uint64_t AllOnes = ~uint64_t(0);
// At the end of the data a transcoder that neither finishes nor hands out
// bytes for this many calls in a row is taken as broken.
constexpr int MostEmptyOutputs = 4096;

uint32_t le32(const uint8_t *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }

void put32(uint8_t *P, uint32_t V) {
  for (int I = 0; I < 4; ++I)
    P[I] = uint8_t(V >> (8 * I));
}

// Input and output codes need separate tables: 3 is an audio overflow here but a video overflow in
// outputErrorText. Null means no listed error; callers test Refused themselves.
const char *inputErrorText(int32_t Result) {
  switch (Result) {
  case 2: return "Error : Video input Overflow";
  case 3: return "Error : Audio input Overflow";
  case 4: return "Error : Transcoder internal";
  case 7: return "Error : Input stream syntax";
  default: return nullptr;
  }
}

const char *outputErrorText(int32_t Result) {
  switch (Result) {
  case 3: return "Error : Video output overflow";
  case 4: return "Error : Audio output overflow";
  case 5: return "Error : Output internal error";
  default: return nullptr;
  }
}

} // namespace

// Keeps the high four bits of each colour byte, two to a packed byte with the first on top: 0xAB
// and 0xCD become 0xAC.
std::array<uint8_t, kThumbnailBytes> PackThumbnail(const std::array<uint8_t, kThumbnailPixelsBytes> &Picture) {
  std::array<uint8_t, kThumbnailBytes> Packed{};
  for (size_t I = 0; I < kThumbnailBytes; ++I)
    Packed[I] = uint8_t((Picture[2 * I] & 0xF0) | (Picture[2 * I + 1] >> 4));
  return Packed;
}

// The returned function holds a reference, so Decoder must outlive it.
ThumbnailDecoder PictureThumbnails(CMpegThumbnail &Decoder) {
  return [&Decoder](const uint8_t *Bytes, size_t Size, std::array<uint8_t, kThumbnailPixelsBytes> &Picture) {
    Picture.fill(0);
    // The scene buffer holds at most 1 MiB, well inside an int.
    Decoder.DecodePicture(Bytes, int(std::min<size_t>(Size, size_t(INT_MAX))));
    return Decoder.ScaleTo(Picture.data(), 80, 60);
  };
}

// Numbers are stored low byte first, and the position is split over bytes 8 to 15: 0x100000002
// puts 2 at byte 8 and 1 at byte 12. NextAudioMark reads kind and position from the same places.
// Bytes not set here stay zero.
std::array<uint8_t, kIndexRecordBytes> MakeIndexRecord(uint32_t Number, uint8_t AudioKind, uint64_t Position,
                                                        const std::array<uint8_t, kThumbnailBytes> &Thumbnail) {
  std::array<uint8_t, kIndexRecordBytes> R{};
  put32(R.data(), Number);
  R[6] = AudioKind;
  put32(R.data() + 8, uint32_t(Position));
  put32(R.data() + 12, uint32_t(Position >> 32));
  put32(R.data() + 16, Number);
  std::memcpy(R.data() + 20, Thumbnail.data(), Thumbnail.size());
  return R;
}

Mpeg1Engine::Mpeg1Engine(Setup Given) : S(std::move(Given)), Block(kWorkerBlockBytes), Scene(SceneBufferBytes, 0) {}

void Mpeg1Engine::Fail(const char *Text) {
  S.Progress->Cancel();
  AfxMessageBox(Text, MB_OK | MB_ICONEXCLAMATION, 0);
}

// The end of the data is a success with Got 0, which callers must handle; false means the error
// has been shown and the progress cancelled.
bool Mpeg1Engine::ReadBlock(uint32_t &Got) {
  ULONGLONG Read = 0;
  const DWORD Result = S.Db->ReadMovieData(S.Window, Block.data(), DWORD(Block.size()), &Read, S.Source);
  switch (CCapsuleWorkers::ClassifyRead(Result, Read)) {
  case CCapsuleWorkers::ReadKind::Data: Got = uint32_t(Read); return true;
  case CCapsuleWorkers::ReadKind::End: Got = 0; return true;
  case CCapsuleWorkers::ReadKind::Failed: break;
  }
  S.Progress->Cancel();
  S.Api->ShowDatabaseError(int32_t(Result), nullptr, nullptr);
  return false;
}

bool Mpeg1Engine::Run() {
  while (!S.Progress->IsCancelled()) {
    uint32_t Got = 0;
    if (!ReadBlock(Got))
      break;
    if (!Probing) {
      ConversionTurn(Got);
      // The turn with no data has already drained the transcoder, so another read would only end
      // the stream a second time.
      if (Got == 0)
        break; // the conversion is complete
      continue;
    }
    if (FirstTurn) {
      FirstTurn = false;
      const int64_t Rate = CTapeApi::MpegByteRate(Block.data(), Got);
      // Zero marks the rate as unknown; NextAudioMark tests for it before dividing.
      SourceRate = Rate > 0 ? uint64_t(Rate) : 0;
      if (S.SeekIndexFirst) {
        if (const DWORD Result = S.Db->SeekIndexInfo(S.Window, CapsuleHeaderBytes, S.Source)) {
          S.Progress->Cancel();
          S.Api->ShowDatabaseError(int32_t(Result), nullptr, nullptr);
          break;
        }
      }
      std::array<uint8_t, kIndexRecordBytes> First{};
      ULONGLONG Read = 0;
      const DWORD Result = S.Db->ReadIndexInfoData(S.Window, First.data(), DWORD(First.size()), &Read, S.Source);
      if (CCapsuleWorkers::ClassifyRead(Result, Read) == CCapsuleWorkers::ReadKind::Failed) {
        S.Progress->Cancel();
        S.Api->ShowDatabaseError(int32_t(Result), nullptr, nullptr);
        break;
      }
      // This read also moves past the first index record, so NextAudioMark goes on with the one
      // after it. A record too short to hold the kind counts as kind 1.
      CurrentKind = Read > AudioKindOffset ? First[AudioKindOffset] : 1;
    }
    int32_t R = S.Transcoder->Probe(Block.data(), Got, S.Lines625);
    // Without this, a result of 0 at the end would keep the loop reading and probing for good.
    if (R == 0 && Got == 0)
      R = -1; // the data ended before the transcoder knew the stream
    if (R > 0) {
      if (const DWORD Result = S.Db->SeekMovieData(S.Window, 0, S.Source)) {
        S.Progress->Cancel();
        S.Api->ShowDatabaseError(int32_t(Result), nullptr, nullptr);
        break;
      }
      Probing = false;
    } else if (R < 0) {
      S.Progress->Cancel();
      AfxMessageBox(resText(worker_text::CannotConvert).c_str(), MB_OK, 0);
    }
  }
  // Records are otherwise written only at a scene change, so output without one still gets a
  // single record here.
  if (!S.Progress->IsCancelled() && Records == 0 && Fill != 0)
    WriteSceneRecord();
  return !S.Progress->IsCancelled();
}

void Mpeg1Engine::ConversionTurn(uint32_t Got) {
  if (Got > 0) {
    LastInputResult = S.Transcoder->Input(Block.data(), Got);
    if (LastInputResult == CMpegTranscoder::Stored)
      return;
    if (const char *Text = inputErrorText(LastInputResult)) {
      Fail(Text);
      return;
    }
    if (LastInputResult == CMpegTranscoder::Refused) {
      Fail("Error : Transcoder internal");
      return;
    }
  } else {
    S.Transcoder->LastInput();
    // Any value but 1 would do: it switches off the first half of the More test, leaving code 6 to
    // end the draining.
    LastInputResult = -1;
  }
  OutputLoop(Got == 0);
}

void Mpeg1Engine::OutputLoop(bool DataEnded) {
  bool More = false;
  do {
    More = false;
    int32_t Length = int32_t(Block.size());
    SceneChangeMark Mark{};
    const int32_t Rc = S.Transcoder->Output(Block.data(), &Length, &Mark);
    if (Length < 0 || uint32_t(Length) > Block.size())
      Length = 0; // never more than the buffer holds
    // Must come before SceneStep, which takes Total as the position just behind the current chunk.
    Total += uint64_t(Length);
    if (const char *Text = outputErrorText(Rc)) {
      Fail(Text);
      return;
    }
    if (Rc == CMpegTranscoder::Refused) {
      Fail("Error : Output internal error");
      return;
    }
    // After input result 1, output is fetched until it returns 0; at the end of the data, until it
    // returns 6. Other input results get a single call.
    More = (LastInputResult == 1 && Rc != 0) || (DataEnded && Rc != 6);
    if (Length == 0) {
      if (DataEnded && More && ++EmptyOutputs > MostEmptyOutputs) {
        Fail("Error : Output internal error");
        return;
      }
      // In a do loop this jumps to the condition, so More still decides whether to go on.
      continue;
    }
    EmptyOutputs = 0;
    if (!S.WriteOutput(Block.data(), uint32_t(Length))) {
      S.Progress->Cancel();
      return;
    }
    SceneStep(Block.data(), uint32_t(Length), Mark);
    ProgressStep();
  } while (More && !S.Progress->IsCancelled());
}

// A chunk is taken whole or not at all; one that does not fit leaves Fill unchanged.
void Mpeg1Engine::AppendToScene(const uint8_t *Bytes, size_t Length) {
  if (Fill + Length > Scene.size())
    return;
  std::memcpy(Scene.data() + Fill, Bytes, Length);
  Fill += Length;
}

// RecordKind becomes the kind valid up to the new NextMark, while CurrentKind moves ahead to the
// kind that begins there. Records repeating the current kind are skipped. A failed or short read
// counts as the end of the marks and does not stop the conversion.
void Mpeg1Engine::NextAudioMark() {
  RecordKind = CurrentKind;
  for (;;) {
    std::array<uint8_t, kIndexRecordBytes> Record{};
    ULONGLONG Read = 0;
    const DWORD Result = S.Db->ReadIndexInfoData(S.Window, Record.data(), DWORD(Record.size()), &Read, S.Source);
    if (CCapsuleWorkers::ClassifyRead(Result, Read) != CCapsuleWorkers::ReadKind::Data || Read < Record.size()) {
      NextMark = AllOnes;
      return;
    }
    const uint8_t Kind = Record[AudioKindOffset];
    if (Kind == CurrentKind)
      continue;
    // Source positions are scaled to the output's rate: at four times kMpeg1ByteRate, 4000000
    // becomes 1000000. The product is formed in 128 bits because it can exceed 64.
    const uint64_t Position = uint64_t(le32(Record.data() + 8)) | uint64_t(le32(Record.data() + 12)) << 32;
    // A source without a known rate is taken as MPEG-1 (no scaling).
    NextMark = SourceRate ? uint64_t((static_cast<unsigned __int128>(Position) * kMpeg1ByteRate) / SourceRate)
                          : Position;
    // A mark smaller than the lead would wrap around to a huge position if reduced.
    if (NextMark > kAudioMarkLead)
      NextMark -= kAudioMarkLead;
    CurrentKind = Kind;
    if (S.Trace)
      S.Trace(formatText("%d:%d", {int(Kind), SourceRate ? int64_t(Position / SourceRate) : int64_t(0)}));
    return;
  }
}

void Mpeg1Engine::WriteSceneRecord() {
  std::array<uint8_t, kThumbnailPixelsBytes> Picture{};
  // A failed thumbnail may have left part of a picture behind, so it is blackened again.
  if (S.Thumbnail && !S.Thumbnail(Scene.data(), Fill, Picture))
    Picture.fill(0);
  const auto Record = MakeIndexRecord(Records, RecordKind, Pending, PackThumbnail(Picture));
  S.WriteRecord(Record.data(), uint32_t(Record.size()));
  ++Records;
  Fill = 0;
}

void Mpeg1Engine::SceneStep(const uint8_t *Chunk, uint32_t Length, const SceneChangeMark &Mark) {
  if (!Mark.bSceneChange) {
    AppendToScene(Chunk, Length);
    return;
  }
  // Pending is still the start of the scene now closing, so the kind is settled for that position
  // before its record is written.
  if (NextMark <= Pending)
    NextAudioMark();
  AppendToScene(Chunk, Length);
  if (Fill != 0)
    WriteSceneRecord();
  // With Total 300000, a chunk of 65536 and a mark at 290000, the last 10000 bytes open the next
  // scene. A mark before the chunk takes all of it, one at or past Total none.
  Pending = Mark.nPosition;
  // The part of the chunk from the scene change on starts the next scene.
  const uint64_t Tail = Total > Mark.nPosition ? std::min<uint64_t>(Total - Mark.nPosition, Length) : 0;
  Fill = 0;
  AppendToScene(Chunk + (Length - Tail), size_t(Tail));
}

// The first call only starts the clock, as there is no elapsed time yet to estimate from.
void Mpeg1Engine::ProgressStep() {
  const int64_t Now = WorkerClockSeconds();
  if (!ClockStarted) {
    ClockStarted = true;
    ClockStart = Now;
  } else {
    S.Progress->ShowRemaining(RemainingSeconds(Now - ClockStart, S.Estimate, Total));
  }
  S.Progress->SetPos(ProgressPercent(Total, S.Estimate));
}

} // namespace shelfview
