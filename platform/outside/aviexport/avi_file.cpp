/*
 * Writes an AVI file front to back and later fills in the sizes and counts that were not yet
 * known. Open writes the headers and begins a RIFF list, WriteChunk appends data and starts
 * another list when the limit is near, and Close ends the last list, patches totals and super
 * indexes and renames the file. Position is the append point throughout, and PutAt returns the
 * file pointer there after a patch. A failed write sets Failed, which blocks further writes until
 * the next Open.
 */
#include "platform/outside/aviexport/avi_file.h"

#include <algorithm>
#include <cstring>

namespace aviexport {

namespace {

// A stream gets at most one super index entry per RIFF list, so 64 bounds the lists it can appear
// in. WriteHeaders reserves the full 24 + 16 * 64 = 1048 bytes.
constexpr uint32_t SuperEntries = 64;
constexpr uint32_t SuperIndexBytes = 24 + 16 * SuperEntries;
constexpr uint32_t AvihBytes = 56, StrhBytes = 56, BitmapInfoBytes = 40, WaveFormatBytes = 18, DmlhBytes = 248;
// KeyFrame and HasIndex share a value but go into different fields: the first into idx1 entries,
// the second into the main header's flags.
constexpr uint32_t KeyFrame = 0x10, HasIndex = 0x10, IsInterleaved = 0x100, TrustChunkType = 0x800;

// Collects bytes in little-endian order whatever the host's: u32(0x01020304) adds 04 03 02 01. u16
// keeps the low 16 bits.
struct ChunkBytes {
  std::vector<uint8_t> B;
  ChunkBytes &fcc(const char *F) {
    B.insert(B.end(), F, F + 4);
    return *this;
  }
  ChunkBytes &u16(uint32_t V) {
    B.push_back(uint8_t(V));
    B.push_back(uint8_t(V >> 8));
    return *this;
  }
  ChunkBytes &u32(uint32_t V) { return u16(V).u16(V >> 16); }
  ChunkBytes &u64(uint64_t V) { return u32(uint32_t(V)).u32(uint32_t(V >> 32)); }
  ChunkBytes &zeros(size_t N) {
    B.insert(B.end(), N, 0);
    return *this;
  }
};

} // namespace

AviFile::~AviFile() { Abandon(); }

bool AviFile::Put(const void *Data, size_t Size) {
  if (Failed)
    return false;
  DWORD Written = 0;
  if (!WriteFile(File, Data, DWORD(Size), &Written, nullptr) || Written != Size) {
    Failed = true;
    return false;
  }
  Position += Size;
  return true;
}

// Overwrites bytes that lie before Position and leaves Position alone. The second seek is needed
// because Put writes wherever the file pointer stands.
bool AviFile::PutAt(uint64_t At, const void *Data, size_t Size) {
  if (Failed)
    return false;
  LARGE_INTEGER To{};
  To.QuadPart = int64_t(At);
  DWORD Written = 0;
  bool Ok = SetFilePointerEx(File, To, nullptr, FILE_BEGIN) &&
            WriteFile(File, Data, DWORD(Size), &Written, nullptr) && Written == Size;
  To.QuadPart = int64_t(Position);
  Ok = SetFilePointerEx(File, To, nullptr, FILE_BEGIN) && Ok;
  Failed = !Ok;
  return Ok;
}

bool AviFile::Open(const std::string &Path, const VideoFormat &V, const AudioFormat &A, uint64_t Limit) {
  Abandon();
  Final = Path;
  const size_t Dot = Path.rfind('.');
  // "clip.avi" is written as "clip.part.avi"; a path without a dot gets ".part" at its end.
  Working = Dot == std::string::npos ? Path + ".part" : Path.substr(0, Dot) + ".part" + Path.substr(Dot);
  Video = V;
  Audio = A;
  RiffLimit = Limit;
  Position = 0;
  Failed = false;
  FirstRiff = true;
  TotalVideo = SegmentVideo = 0;
  SegmentAudioUnits = 0;
  MaxVideoChunk = MaxAudioChunk = 0;
  Streams[0] = StreamIndex{};
  Streams[1] = StreamIndex{};
  std::memcpy(Streams[0].Id, "00db", 4);
  std::memcpy(Streams[1].Id, "01wb", 4);
  File = CreateFile(Working.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return false;
  return StartRiff(true);
}

// Builds the header list in memory. Since Put runs last, Position + H.B.size() is the file offset
// of the chunk about to be added; EndRiff and Close patch at the offsets saved this way.
bool AviFile::WriteHeaders() {
  const bool Sound = Audio.SampleRate != 0;
  const uint32_t FrameBytes = Video.Width * Video.Height * 3 / 2;
  const uint32_t BlockAlign = uint32_t(Audio.Channels) * 2;
  const uint32_t StrlVideo = 4 + (8 + StrhBytes) + (8 + BitmapInfoBytes) + (8 + SuperIndexBytes);
  const uint32_t StrlAudio = 4 + (8 + StrhBytes) + (8 + WaveFormatBytes) + (8 + SuperIndexBytes);
  const uint32_t Odml = 4 + 8 + DmlhBytes;
  // Each size leaves out its own 8-byte head but counts those of the chunks inside. With sound
  // this is 4 + 64 + 1180 + 1158 + 268 = 2674, without it 1516. The sums must follow any change to
  // the fields written below.
  const uint32_t Hdrl = 4 + (8 + AvihBytes) + (8 + StrlVideo) + (Sound ? 8 + StrlAudio : 0) + (8 + Odml);
  ChunkBytes H;
  H.fcc("LIST").u32(Hdrl).fcc("hdrl");
  AvihAt = Position + H.B.size();
  const uint32_t MicroSeconds = uint32_t(uint64_t(1000000) * Video.RateDenominator / Video.RateNumerator);
  H.fcc("avih").u32(AvihBytes).u32(MicroSeconds).u32(0).u32(0).u32(HasIndex | IsInterleaved | TrustChunkType);
  H.u32(0).u32(0).u32(Sound ? 2 : 1).u32(FrameBytes + 8).u32(Video.Width).u32(Video.Height).zeros(16);

  H.fcc("LIST").u32(StrlVideo).fcc("strl");
  VideoStrhAt = Position + H.B.size();
  H.fcc("strh").u32(StrhBytes).fcc("vids").fcc("I420").u32(0).u32(0).u32(0);
  // Rate over scale gives pictures a second, so the denominator goes first: 30000 / 1001 is about
  // 29.97. The second zero after them is the stream length, filled in by Close.
  H.u32(Video.RateDenominator).u32(Video.RateNumerator).u32(0).u32(0).u32(FrameBytes).u32(0xFFFFFFFF).u32(0);
  H.u16(0).u16(0).u16(Video.Width).u16(Video.Height);
  H.fcc("strf").u32(BitmapInfoBytes).u32(BitmapInfoBytes).u32(Video.Width).u32(Video.Height).u16(1).u16(12);
  H.fcc("I420").u32(FrameBytes).u32(0).u32(0).u32(0).u32(0);
  Streams[0].SuperAt = Position + H.B.size();
  H.fcc("indx").u32(SuperIndexBytes).u16(4).u16(0).u32(0).fcc("00db").zeros(12).zeros(16 * SuperEntries);

  if (Sound) {
    H.fcc("LIST").u32(StrlAudio).fcc("strl");
    AudioStrhAt = Position + H.B.size();
    H.fcc("strh").u32(StrhBytes).fcc("auds").u32(0).u32(0).u32(0).u32(0);
    H.u32(1).u32(Audio.SampleRate).u32(0).u32(0).u32(0).u32(0xFFFFFFFF).u32(BlockAlign);
    H.u16(0).u16(0).u16(0).u16(0);
    H.fcc("strf").u32(WaveFormatBytes).u16(1).u16(Audio.Channels).u32(Audio.SampleRate);
    H.u32(Audio.SampleRate * BlockAlign).u16(BlockAlign).u16(16).u16(0);
    Streams[1].SuperAt = Position + H.B.size();
    H.fcc("indx").u32(SuperIndexBytes).u16(4).u16(0).u32(0).fcc("01wb").zeros(12).zeros(16 * SuperEntries);
  }
  H.fcc("LIST").u32(Odml).fcc("odml");
  DmlhAt = Position + H.B.size();
  H.fcc("dmlh").u32(DmlhBytes).zeros(DmlhBytes);
  return Put(H.B.data(), H.B.size());
}

bool AviFile::StartRiff(bool First) {
  RiffStart = Position;
  ChunkBytes R;
  R.fcc("RIFF").u32(0).fcc(First ? "AVI " : "AVIX");
  if (!Put(R.B.data(), R.B.size()))
    return false;
  if (First && !WriteHeaders())
    return false;
  MoviStart = Position;
  ChunkBytes M;
  M.fcc("LIST").u32(0).fcc("movi");
  SegmentVideo = 0;
  SegmentAudioUnits = 0;
  return Put(M.B.data(), M.B.size());
}

// Adds one stream's index of the current list and notes its place for the super index. A stream
// with no chunks in this list gets neither. A 65th entry would not fit the reserved space, so the
// file fails instead.
bool AviFile::WriteStandardIndex(StreamIndex &S, uint32_t Duration) {
  if (S.Segment.empty())
    return true;
  if (S.Super.size() >= SuperEntries) {
    Failed = true;
    return false;
  }
  const uint32_t Size = 24 + 8 * uint32_t(S.Segment.size());
  ChunkBytes I;
  const char *Fcc = S.Id[1] == '0' ? "ix00" : "ix01";
  I.fcc(Fcc).u32(Size).u16(2).u16(0x0100).u32(uint32_t(S.Segment.size())).fcc(S.Id).u64(RiffStart).u32(0);
  for (const IndexEntry &E : S.Segment)
    I.u32(uint32_t(E.Offset - RiffStart)).u32(E.Size);
  S.Super.push_back({Position, Size + 8, Duration});
  S.Segment.clear();
  return Put(I.B.data(), I.B.size());
}

// Order matters: the standard indexes are part of the movi list and must be written before its
// size is taken, idx1 follows that list, and the RIFF size covers both.
bool AviFile::EndRiff() {
  const uint32_t AudioDuration = uint32_t(SegmentAudioUnits);
  if (!WriteStandardIndex(Streams[0], SegmentVideo) || !WriteStandardIndex(Streams[1], AudioDuration))
    return false;
  const uint32_t MoviSize = uint32_t(Position - MoviStart - 8);
  if (!PutAt(MoviStart + 4, &MoviSize, 4))
    return false;
  if (FirstRiff) {
    // The legacy index of the first list, for readers without OpenDML.
    ChunkBytes L;
    std::vector<std::pair<uint64_t, int>> Order;
    size_t Count = Streams[0].Legacy.size() + Streams[1].Legacy.size();
    L.fcc("idx1").u32(uint32_t(16 * Count));
    size_t A = 0, B = 0;
    while (A < Streams[0].Legacy.size() || B < Streams[1].Legacy.size()) {
      const bool TakeVideo = B >= Streams[1].Legacy.size() ||
                             (A < Streams[0].Legacy.size() && Streams[0].Legacy[A].Offset < Streams[1].Legacy[B].Offset);
      StreamIndex &S = Streams[TakeVideo ? 0 : 1];
      const IndexEntry &E = S.Legacy[TakeVideo ? A++ : B++];
      // idx1 offsets run from the "movi" tag at MoviStart + 8 to the chunk's head. The first
      // chunk's data lies at MoviStart + 20, so its entry is 20 - 8 - 8 = 4.
      L.fcc(S.Id).u32(KeyFrame).u32(uint32_t(E.Offset - 8 - (MoviStart + 8))).u32(E.Size);
    }
    Streams[0].Legacy.clear();
    Streams[1].Legacy.clear();
    if (!Put(L.B.data(), L.B.size()))
      return false;
    // TotalVideo still equals the first list's picture count here, and the main header keeps that
    // figure; Close writes the whole total elsewhere.
    const uint32_t FirstFrames = TotalVideo;
    if (!PutAt(AvihAt + 8 + 16, &FirstFrames, 4))
      return false;
  }
  const uint32_t RiffSize = uint32_t(Position - RiffStart - 8);
  FirstRiff = false;
  return PutAt(RiffStart + 4, &RiffSize, 4);
}

bool AviFile::WriteChunk(StreamIndex &S, const uint8_t *Data, uint32_t Size, uint64_t Units) {
  if (File == INVALID_HANDLE_VALUE || Failed)
    return false;
  // Counts this list's chunks, the new one and one to spare. The reserve covers what EndRiff will
  // add: 8 bytes an entry, and 16 more for idx1 in the first list. Ten chunks there give 12
  // entries and 128 + 96 + 192 = 416 bytes.
  const uint64_t Entries = Streams[0].Segment.size() + Streams[1].Segment.size() + 2;
  const uint64_t Reserve = 128 + 8 * Entries + (FirstRiff ? 16 * Entries : 0);
  // The second test lets a chunk larger than the limit into an empty list; without it such a chunk
  // would end a list that holds nothing.
  if (Position + 8 + Size + 1 + Reserve > RiffStart + RiffLimit && Position > MoviStart + 12) {
    if (!EndRiff() || !StartRiff(false))
      return false;
  }
  ChunkBytes C;
  C.fcc(S.Id).u32(Size);
  if (!Put(C.B.data(), C.B.size()))
    return false;
  const uint64_t DataAt = Position;
  if (!Put(Data, Size))
    return false;
  // RIFF chunks start on even offsets. The pad byte is not counted in the chunk's size or its
  // index entry.
  if (Size & 1) {
    const uint8_t Pad = 0;
    if (!Put(&Pad, 1))
      return false;
  }
  S.Segment.push_back({DataAt, Size});
  if (FirstRiff)
    S.Legacy.push_back({DataAt, Size});
  S.Units += Units;
  return true;
}

bool AviFile::WriteVideo(const uint8_t *Picture, uint32_t Size) {
  if (!WriteChunk(Streams[0], Picture, Size, 1))
    return false;
  ++TotalVideo;
  ++SegmentVideo;
  MaxVideoChunk = std::max(MaxVideoChunk, Size);
  return true;
}

bool AviFile::WriteAudio(const uint8_t *Pcm, uint32_t Size) {
  if (Audio.SampleRate == 0)
    return true;
  const uint32_t BlockAlign = uint32_t(Audio.Channels) * 2;
  if (!WriteChunk(Streams[1], Pcm, Size, Size / BlockAlign))
    return false;
  SegmentAudioUnits += Size / BlockAlign;
  MaxAudioChunk = std::max(MaxAudioChunk, Size);
  return true;
}

bool AviFile::Close() {
  if (File == INVALID_HANDLE_VALUE)
    return false;
  // Comes first, because it adds the last list's entries to Super, which the loop below writes
  // out.
  bool Ok = EndRiff();
  // The totals and the super indexes.
  const uint32_t Frames = TotalVideo;
  Ok = Ok && PutAt(VideoStrhAt + 8 + 32, &Frames, 4) && PutAt(DmlhAt + 8, &Frames, 4);
  for (int I = 0; I < 2 && Ok; ++I) {
    StreamIndex &S = Streams[I];
    if (I == 1 && Audio.SampleRate == 0)
      break;
    ChunkBytes X;
    X.u32(uint32_t(S.Super.size()));
    Ok = PutAt(S.SuperAt + 8 + 4, X.B.data(), 4);
    ChunkBytes E;
    for (const SuperEntry &Entry : S.Super)
      E.u64(Entry.Offset).u32(Entry.Size).u32(Entry.Duration);
    if (Ok && !E.B.empty())
      Ok = PutAt(S.SuperAt + 8 + 24, E.B.data(), E.B.size());
  }
  if (Ok && Audio.SampleRate) {
    const uint32_t Samples = uint32_t(Streams[1].Units);
    Ok = PutAt(AudioStrhAt + 8 + 32, &Samples, 4) && PutAt(AudioStrhAt + 8 + 36, &MaxAudioChunk, 4);
  }
  Ok = Ok && FlushFileBuffers(File);
  // The file was opened without sharing, so the handle has to be closed before the rename. If an
  // earlier step failed, the working file is deleted and a file already at Final is left alone.
  CloseHandle(File);
  File = INVALID_HANDLE_VALUE;
  if (!Ok || !MoveFileEx(Working.c_str(), Final.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFile(Working.c_str());
    Working.clear();
    return false;
  }
  Working.clear();
  return true;
}

// Close empties Working, so a finished file is not touched when the destructor calls this.
void AviFile::Abandon() {
  if (File != INVALID_HANDLE_VALUE) {
    CloseHandle(File);
    File = INVALID_HANDLE_VALUE;
  }
  if (!Working.empty())
    DeleteFile(Working.c_str());
  Working.clear();
}

} // namespace aviexport
