#include "vaultdb/tapes/recording_repair.h"

#include "filters/common/capsule_format.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/data_files.h"
#include "vaultdb/tapes/record_file.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/tapes/tape_writers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vaultdb {

namespace {

constexpr uint8_t PackStartCode = 0xBA;
constexpr uint8_t EndCode = 0xB9;
constexpr uint8_t FirstStreamCode = 0xBB; // system header and every stream
constexpr uint32_t CapsuleHeaderBytes = tavisk::capsule::HeaderSize;
constexpr uint32_t IndexRecordBytes = tavisk::capsule::RecordSize;
constexpr uint32_t IndexMoviePosition = tavisk::capsule::RecordPositionOffset; // u64, little-endian, in the record head
constexpr int32_t MsPerIndexRecord = 500;
constexpr char IndexMagic[4] = {'S', 'S', 'i', 'x'};
constexpr uint32_t IndexCountAt[] = {16, 20, 28}; // u32, little-endian
constexpr uint32_t IndexCountEnd = 32;

// A window over the stream that reads ahead in large blocks, so that the
// walk from pack to pack costs one read per megabyte, not one per header.
class StreamWindow {
public:
  StreamWindow(const ByteReader &Read, uint64_t Size) : Read(Read), Size(Size) {}

  // True when the N bytes at Offset are in the data; they are then at At.
  bool get(uint64_t Offset, uint32_t N, const uint8_t *&At) {
    if (Offset + N > Size)
      return false;
    if (Offset < Start || Offset + N > Start + Bytes.size()) {
      uint64_t Want = std::min<uint64_t>(Block, Size - Offset);
      Bytes.resize(size_t(Want));
      Bytes.resize(Read(Offset, Bytes.data(), uint32_t(Want)));
      Start = Offset;
      if (Bytes.size() < N)
        return false;
    }
    At = Bytes.data() + (Offset - Start);
    return true;
  }

private:
  static constexpr uint64_t Block = 1 << 20;
  const ByteReader &Read;
  uint64_t Size;
  uint64_t Start = 0;
  std::vector<uint8_t> Bytes;
};

bool isStartCode(const uint8_t *P) { return P[0] == 0 && P[1] == 0 && P[2] == 1; }

// The length of the pack header at a pack start code: MPEG-2 (marker bits
// '01') with its stuffing, or MPEG-1 ('0010'); 0 for neither.
uint32_t packHeaderLength(StreamWindow &Window, uint64_t At) {
  const uint8_t *P = nullptr;
  if (!Window.get(At, 5, P))
    return 0;
  if ((P[4] & 0xC0) == 0x40) {
    if (!Window.get(At, 14, P))
      return 0;
    return 14 + (P[13] & 0x07);
  }
  if ((P[4] & 0xF0) == 0x20)
    return 12;
  return 0;
}

// The offset of the first pack start code at or after From; Size for none.
uint64_t findPackStart(StreamWindow &Window, uint64_t Size, uint64_t From) {
  for (uint64_t At = From; At + 4 <= Size; ++At) {
    const uint8_t *P = nullptr;
    if (!Window.get(At, 4, P))
      return Size;
    if (isStartCode(P) && P[3] == PackStartCode)
      return At;
  }
  return Size;
}

// A pack that ends where zeros begin is whole when its own last bytes are
// not zeros: a pre-allocated file holds zeros beyond the data, and a pack
// cut short there would end in them.
bool endsBeforeZeros(StreamWindow &Window, uint64_t At) {
  const uint8_t *P = nullptr;
  if (At < 4 || !Window.get(At - 4, 8, P))
    return false;
  bool ZerosAfter = std::all_of(P + 4, P + 8, [](uint8_t B) { return B == 0; });
  bool ZerosBefore = std::all_of(P, P + 4, [](uint8_t B) { return B == 0; });
  return ZerosAfter && !ZerosBefore;
}

// The last pack start code at or before From that begins a pack header,
// looked for in the megabyte before it; false when there is none.
bool findPackStartBefore(const ByteReader &Read, uint64_t Size, uint64_t From, uint64_t &Found) {
  constexpr uint64_t Reach = 1 << 20;
  uint64_t First = From > Reach ? From - Reach : 0;
  uint64_t Last = std::min(From + 14, Size);
  if (Last < First + 4)
    return false;
  std::vector<uint8_t> Bytes(size_t(Last - First));
  Bytes.resize(Read(First, Bytes.data(), uint32_t(Bytes.size())));
  for (size_t At = std::min<size_t>(size_t(From - First), Bytes.size() >= 4 ? Bytes.size() - 4 : 0);; --At) {
    const uint8_t *P = Bytes.data() + At;
    if (At + 5 <= Bytes.size() && isStartCode(P) && P[3] == PackStartCode &&
        ((P[4] & 0xC0) == 0x40 || (P[4] & 0xF0) == 0x20)) {
      Found = First + At;
      return true;
    }
    if (At == 0)
      return false;
  }
}

// The time stamp of a PES packet of Length bytes at P (start code and
// length included), in the syntax of the pack it sits in (MPEG-2 or
// MPEG-1); false when it carries none.
bool packetTimeStamp(const uint8_t *P, uint32_t Length, bool Mpeg2, uint64_t &Stamp) {
  // A stamp is taken only with its marker bits set, so a payload that
  // merely looks like a header at this place gives none.
  auto read33 = [&Stamp](const uint8_t *T) {
    if (!(T[0] & 1) || !(T[2] & 1) || !(T[4] & 1))
      return false;
    Stamp = uint64_t(T[0] >> 1 & 7) << 30 | uint64_t(T[1]) << 22 | uint64_t(T[2] >> 1) << 15 |
            uint64_t(T[3]) << 7 | uint64_t(T[4] >> 1);
    return true;
  };
  uint32_t At = 6;
  if (Mpeg2) {
    if (Length < 14 || (P[6] & 0xC0) != 0x80 || !(P[7] & 0x80) || P[8] < 5 || (P[9] & 0xE0) != 0x20)
      return false;
    return read33(P + 9);
  }
  while (At < Length && P[At] == 0xFF && At < 6 + 16)
    ++At; // MPEG-1 stuffing
  if (At + 2 <= Length && (P[At] & 0xC0) == 0x40)
    At += 2; // buffer size
  if (At + 5 <= Length && (P[At] & 0xE0) == 0x20)
    return read33(P + At);
  return false;
}

// Calls Take(stamp) for each video packet with a time stamp in the packs
// from the first pack start at or after From up to End; Take returns false
// to stop the walk.
template <class Fn> void walkVideoStamps(StreamWindow &Window, uint64_t From, uint64_t End, Fn Take) {
  uint64_t At = findPackStart(Window, End, From);
  bool Mpeg2 = true;
  while (At < End) {
    const uint8_t *P = nullptr;
    if (!Window.get(At, 4, P) || !isStartCode(P))
      return;
    if (P[3] == PackStartCode) {
      uint32_t HeaderLength = packHeaderLength(Window, At);
      if (HeaderLength == 0 || !Window.get(At, 5, P))
        return;
      Mpeg2 = (P[4] & 0xC0) == 0x40;
      At += HeaderLength;
      continue;
    }
    if (P[3] < FirstStreamCode || !Window.get(At, 6, P))
      return;
    uint32_t Length = 6 + (uint32_t(P[4]) << 8 | P[5]);
    if (At + Length > End)
      return;
    uint64_t Stamp = 0;
    bool Video = (P[3] & 0xF0) == 0xE0;
    if (Video && Window.get(At, std::min<uint32_t>(Length, 32), P) &&
        packetTimeStamp(P, std::min<uint32_t>(Length, 32), Mpeg2, Stamp) && !Take(Stamp))
      return;
    At += Length;
  }
}

} // namespace

int64_t videoSpanMs(const ByteReader &Read, uint64_t Size) {
  constexpr uint64_t Wrap = uint64_t(1) << 33;
  constexpr uint64_t Head = 1 << 20, Tail = 2 << 20;
  StreamWindow Window(Read, Size);
  // The earliest picture is among the first ones written; pictures are
  // stamped out of order only within a group.
  bool Found = false;
  uint64_t First = 0;
  walkVideoStamps(Window, 0, std::min(Size, Head), [&](uint64_t Stamp) {
    if (!Found || (First - Stamp) % Wrap < Wrap / 2) {
      First = Stamp;
      Found = true;
    }
    return true;
  });
  if (!Found)
    return -1;
  // The latest among the last ones written, as a distance from the first;
  // the whole data when its end holds no stamped picture.
  uint64_t Latest = 0;
  auto Later = [&](uint64_t Stamp) {
    uint64_t Distance = (Stamp - First) % Wrap;
    if (Distance < Wrap / 2)
      Latest = std::max(Latest, Distance);
    return true;
  };
  walkVideoStamps(Window, Size > Tail ? Size - Tail : 0, Size, Later);
  if (Latest == 0 && Size > Tail)
    walkVideoStamps(Window, 0, Size, Later);
  return int64_t(Latest / 90);
}

uint64_t wholeProgramStreamEnd(const ByteReader &Read, uint64_t Size, uint64_t From) {
  From = std::min(From, Size);
  StreamWindow Window(Read, Size);
  // The writer's stamp falls wherever its last write ended, often inside a
  // pack: the walk starts at the pack that holds it, so that a pack cut at
  // the stamp is not taken for whole. Data that is no program stream at all
  // keeps what the stamp vouches for.
  uint64_t Pack = Size, Whole = From;
  if (findPackStartBefore(Read, Size, From, Pack))
    Whole = Pack;
  else
    Pack = findPackStart(Window, Size, From);
  while (Pack < Size) {
    uint32_t HeaderLength = packHeaderLength(Window, Pack);
    if (HeaderLength == 0 || Pack + HeaderLength > Size)
      return Whole;
    uint64_t At = Pack + HeaderLength;
    for (;;) {
      if (At == Size)
        return At; // the data ends with a complete pack
      const uint8_t *P = nullptr;
      if (!Window.get(At, 4, P))
        return Whole; // cut inside the pack
      if (!isStartCode(P))
        return endsBeforeZeros(Window, At) ? At : Whole;
      if (P[3] == PackStartCode)
        break;
      if (P[3] == EndCode)
        return At + 4;
      if (P[3] < FirstStreamCode || !Window.get(At, 6, P))
        return Whole;
      uint64_t End = At + 6 + (uint32_t(P[4]) << 8 | P[5]);
      if (End > Size)
        return Whole; // the last packet was cut
      At = End;
    }
    Whole = At;
    Pack = At;
  }
  return Whole;
}

uint64_t wholeIndexEnd(const ByteReader &Read, uint64_t Size, uint64_t MovieBytes) {
  if (Size < CapsuleHeaderBytes)
    return 0;
  uint64_t Records = (Size - CapsuleHeaderBytes) / IndexRecordBytes;
  // Trailing records that point beyond the whole movie data go with it.
  while (Records > 0) {
    uint64_t Head = CapsuleHeaderBytes + (Records - 1) * IndexRecordBytes;
    uint8_t Position[8];
    if (Read(Head + IndexMoviePosition, Position, sizeof Position) != sizeof Position)
      break;
    uint64_t Value = 0;
    for (int I = 7; I >= 0; --I)
      Value = Value << 8 | Position[I];
    if (Value < MovieBytes)
      break;
    --Records;
  }
  return CapsuleHeaderBytes + Records * IndexRecordBytes;
}

namespace {

// A reader over a data file opened for reading; empty when it is missing.
struct OpenedData {
  HANDLE Handle = nullptr;
  uint64_t Size = 0;
  ~OpenedData() {
    if (Handle)
      CloseHandle(Handle);
  }
  DWORD open(const std::string &Path) {
    if (!dataFileExists(Path))
      return KAVO_OK;
    Handle = openDataFile(Path, DataOpen::Read);
    if (!Handle)
      return KAVO_E_DATA_FILE_OPEN;
    return dataFileSize(Handle, Size) ? DWORD(KAVO_OK) : DWORD(KAVO_E_DATA_FILE_OPEN);
  }
  ByteReader reader() const {
    return [this](uint64_t Offset, uint8_t *Buffer, uint32_t Length) -> uint32_t {
      uint64_t Done = 0;
      if (!Handle || !setDataFilePosition(Handle, Offset))
        return 0;
      readDataFile(Handle, Buffer, Length, Done);
      return uint32_t(Done);
    };
  }
};

// A movie file made with room ends in zeros beyond what was written; a
// repaired recording gives that room back, as closing one does. A file
// whose end holds data is left as it is.
void cutPreallocatedMovie(const std::string &Path, uint64_t Kept) {
  if (!dataFileExists(Path))
    return;
  HANDLE File = openDataFile(Path, DataOpen::ReadWrite);
  if (!File)
    return;
  uint64_t Size = 0;
  if (dataFileSize(File, Size) && Size > Kept) {
    uint8_t Tail[4096];
    uint64_t Want = std::min<uint64_t>(sizeof Tail, Size - Kept), Got = 0;
    if (setDataFilePosition(File, Size - Want) && readDataFile(File, Tail, Want, Got) && Got == Want &&
        std::all_of(Tail, Tail + Want, [](uint8_t B) { return B == 0; }))
      setDataFileEnd(File, Kept);
  }
  CloseHandle(File);
}

void putU32(uint8_t *At, uint32_t Value) {
  for (int I = 0; I < 4; ++I)
    At[I] = uint8_t(Value >> (8 * I));
}

// The capsule header counts the index records three times over; the writer
// rewrites them when it closes, which a killed one never did. They are set
// to the records kept. Index data without the header's magic is left alone.
void writeIndexRecordCount(const std::string &Path, uint64_t IndexBytes) {
  if (IndexBytes < CapsuleHeaderBytes || !dataFileExists(Path))
    return;
  HANDLE File = openDataFile(Path, DataOpen::ReadWrite);
  if (!File)
    return;
  uint8_t Head[IndexCountEnd];
  uint64_t Got = 0;
  if (setDataFilePosition(File, 0) && readDataFile(File, Head, sizeof Head, Got) && Got == sizeof Head &&
      std::memcmp(Head, IndexMagic, 4) == 0) {
    uint8_t Counted[IndexCountEnd];
    std::memcpy(Counted, Head, sizeof Head);
    uint32_t Records = uint32_t((IndexBytes - CapsuleHeaderBytes) / IndexRecordBytes);
    for (uint32_t At : IndexCountAt)
      putU32(Counted + At, Records);
    uint64_t Put = 0;
    if (std::memcmp(Counted, Head, sizeof Head) != 0 && setDataFilePosition(File, 0))
      writeDataFile(File, Counted, sizeof Counted, Put);
  }
  CloseHandle(File);
}

} // namespace

DWORD measureCutRecording(const TapeFields &Fields, MeasuredRecording &Measured) {
  Measured = MeasuredRecording{};
  std::string MoviePath, IndexPath;
  uint32_t Folder = uint32_t(Fields.FolderID), Capsule = uint32_t(Fields.VideoCapsuleID);
  if (DWORD Result = capsuleFilePath(Folder, Capsule, "MPG", MoviePath))
    return Result;
  if (DWORD Result = capsuleFilePath(Folder, Capsule, "SSX", IndexPath))
    return Result;
  OpenedData Movie, Index;
  if (DWORD Result = Movie.open(MoviePath))
    return Result;
  if (DWORD Result = Index.open(IndexPath))
    return Result;
  // What the writer stamped was written whole before the stamp; the walk
  // starts there and only judges what came after.
  uint64_t Stamped = uint64_t(std::max<int64_t>(Fields.AssignedTotalMovieSize, 0));
  uint64_t MovieBytes = wholeProgramStreamEnd(Movie.reader(), Movie.Size, Stamped);
  uint64_t IndexBytes = wholeIndexEnd(Index.reader(), Index.Size, MovieBytes);
  Measured.MovieBytes = int64_t(MovieBytes);
  Measured.IndexBytes = int64_t(IndexBytes);
  uint64_t Records = IndexBytes > CapsuleHeaderBytes ? (IndexBytes - CapsuleHeaderBytes) / IndexRecordBytes : 0;
  // The length is what plays: the pictures' time stamps from the first to
  // the last kept. Data without them (no program stream the walk knows)
  // falls back on the index records.
  int64_t Span = videoSpanMs(Movie.reader(), MovieBytes);
  uint64_t LengthMs = Span >= 0 ? uint64_t(Span) : Records * MsPerIndexRecord;
  Measured.LengthMs = int32_t(std::min<uint64_t>(LengthMs, 999999999));
  return KAVO_OK;
}

DWORD repairCutRecording(uint32_t TapeID) {
  TapeFields Fields;
  if (DWORD Result = readTapeFields(TapeID, Fields))
    return Result;
  if (Fields.Status != TapeStatusWriting)
    return KAVO_OK;
  MeasuredRecording Measured;
  if (Fields.Type == 0 && measureCutRecording(Fields, Measured) == KAVO_OK) {
    Fields.MovieSize = Measured.MovieBytes;
    Fields.IndexSize = Measured.IndexBytes;
    Fields.AssignedTotalMovieSize = Measured.MovieBytes;
    Fields.AssignedTotalIndexInfoSize = Measured.IndexBytes;
    Fields.Length = Measured.LengthMs;
    // The data files follow what was kept before any record says so: a
    // kill in between measures the same sizes again.
    std::string MoviePath, IndexPath;
    uint32_t Folder = uint32_t(Fields.FolderID), Capsule = uint32_t(Fields.VideoCapsuleID);
    if (capsuleFilePath(Folder, Capsule, "MPG", MoviePath) == KAVO_OK)
      cutPreallocatedMovie(MoviePath, uint64_t(Measured.MovieBytes));
    if (capsuleFilePath(Folder, Capsule, "SSX", IndexPath) == KAVO_OK)
      writeIndexRecordCount(IndexPath, uint64_t(Measured.IndexBytes));
  }
  Fields.Status = TapeStatusDamaged;
  Fields.cStatus = ' ';
  // The record file first (the copy a refresh reads back), then the table.
  std::string Path;
  if (capsuleFilePath(uint32_t(Fields.FolderID), uint32_t(Fields.VideoCapsuleID), "SVD", Path) == KAVO_OK) {
    RecordFileContent Content;
    if (readRecordFile(Path, Content) == KAVO_OK) {
      Content.Fields.Status = Fields.Status;
      Content.Fields.MovieSize = Fields.MovieSize;
      Content.Fields.IndexSize = Fields.IndexSize;
      Content.Fields.Length = Fields.Length;
      writeRecordFile(Path, Content);
    }
  }
  if (DWORD Result = updateTapeRecord(TapeID, [&Fields](TapeFields &Stored) {
        Stored = Fields;
        return DWORD(KAVO_OK);
      }))
    return Result;
  clearTapeWriter(TapeID);
  return KAVO_OK;
}

} // namespace vaultdb
