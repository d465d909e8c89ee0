// The index pictures the explorer's views show, read out of the capsules'
// index data, and the scene list the scene preview steps through. Every
// count read from an index or a list is held to the bytes the capsule has.
#include "shelfview/lib/tape_api.h"

#include "shelfview/lib/explorer_text.h"

#include "platform/kernel/kernel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace shelfview {

namespace {

constexpr size_t kHeaderBytes = 328;   // the capsule index's header
constexpr size_t kRecordBytes = 7220;  // one index record
constexpr size_t kPictureAt = 20;      // the stored picture within a record
constexpr size_t kPictureBytes = 7200; // 80 x 60 pixels of 12 bits
constexpr size_t kListHeadBytes = 16;
constexpr size_t kListEntryBytes = 8;
constexpr size_t kSceneItemBytes = 96;
constexpr size_t kListBlockBytes = 224; // skipped before the lone item of a list without scene items
constexpr size_t kLoneItemBytes = 192;
constexpr DWORD kPasswordProtected = 1038;
constexpr DWORD kReadShort = 2005;
constexpr uint32_t kNoRecord = 0xFFFFFFFF;

uint32_t get16(const uint8_t *At) { return uint32_t(At[0]) | uint32_t(At[1]) << 8; }
uint32_t get32(const uint8_t *At) { return get16(At) | get16(At + 2) << 16; }
uint64_t get64(const uint8_t *At) { return get32(At) | uint64_t(get32(At + 4)) << 32; }

// Two 4-bit components a stored byte, high half first; each widened to
// 8 bits as v x 17, so 15 becomes 255.
void expandPicture(const uint8_t *Stored, uint8_t *Out) {
  for (size_t I = 0; I < kPictureBytes; ++I) {
    Out[2 * I] = uint8_t((Stored[I] >> 4) * 17);
    Out[2 * I + 1] = uint8_t((Stored[I] & 0x0F) * 17);
  }
}

// The records an index of IndexBytes can hold.
uint32_t recordsFitting(int64_t IndexBytes) {
  if (IndexBytes <= int64_t(kHeaderBytes))
    return 0;
  return uint32_t(std::min<uint64_t>((uint64_t(IndexBytes) - kHeaderBytes) / kRecordBytes, kNoRecord - 1));
}

// A capsule open for reading, closed on every path out.
class OpenCapsule {
public:
  OpenCapsule(LibraryDb &Db, HWND Window, DWORD TapeID) : Db(Db), Window(Window) {
    Result = Db.OpenTape(Window, &Tape, TapeID, 0);
    if (Result == 0 && !Tape)
      Result = kReadShort;
  }
  ~OpenCapsule() { close(); }
  OpenCapsule(const OpenCapsule &) = delete;
  OpenCapsule &operator=(const OpenCapsule &) = delete;

  DWORD result() const { return Result; }
  TapeInfo *tape() const { return Tape; }
  void close() {
    if (Tape)
      Db.CloseTape(Window, Tape);
    Tape = nullptr;
  }
  // Reads exactly Count bytes of the index (or of the list data); a short
  // read counts as a failure.
  DWORD readIndex(uint8_t *Buffer, size_t Count) { return whole(Db.ReadIndexInfoData(Window, Buffer, DWORD(Count), &Got, Tape), Count); }
  DWORD readList(uint8_t *Buffer, size_t Count) { return whole(Db.ReadListData(Window, Buffer, DWORD(Count), &Got, Tape), Count); }
  DWORD seekIndex(uint64_t Offset) { return Db.SeekIndexInfo(Window, Offset, Tape); }
  // The records of the index, by its header and held to its size; 0 and
  // the failure when the header cannot be read.
  DWORD recordCount(uint32_t &Count) {
    Count = 0;
    std::array<uint8_t, kHeaderBytes> Header{};
    if (const DWORD R = readIndex(Header.data(), Header.size()))
      return R;
    Count = std::min(get32(Header.data() + 16), recordsFitting(Tape->IndexInfoSize));
    return 0;
  }

private:
  DWORD whole(DWORD R, size_t Count) { return R ? R : Got == Count ? 0 : kReadShort; }

  LibraryDb &Db;
  HWND Window;
  TapeInfo *Tape = nullptr;
  DWORD Result = 0;
  ULONGLONG Got = 0;
};

// What a list capsule's data says, as far as the pictures need it.
struct ListData {
  std::vector<uint32_t> Entries; // referenced tape IDs
  struct Item {
    uint32_t TapeID = 0;
    uint64_t Start = 0;
    uint32_t First = kNoRecord, Last = kNoRecord;
  };
  std::vector<Item> Items; // the scene items, or the lone item
  bool HasSceneItems = false;
};

// Reads the head, the entries and the scene items (or the lone item when
// OnlyFirstItem and there are none); the failed read's result, or 0.
DWORD readListData(OpenCapsule &List, ListData &Out, bool OnlyFirstItem) {
  std::array<uint8_t, kListHeadBytes> Head{};
  if (const DWORD R = List.readList(Head.data(), Head.size()))
    return R;
  const uint32_t EntryCount = get16(Head.data() + 12), ItemCount = get16(Head.data() + 14);
  std::vector<uint8_t> Bytes(size_t(EntryCount) * kListEntryBytes);
  if (!Bytes.empty())
    if (const DWORD R = List.readList(Bytes.data(), Bytes.size()))
      return R;
  for (uint32_t I = 0; I < EntryCount; ++I)
    Out.Entries.push_back(get32(Bytes.data() + I * kListEntryBytes + 4));
  Out.HasSceneItems = ItemCount > 0;
  if (Out.HasSceneItems) {
    const uint32_t Wanted = OnlyFirstItem ? 1 : ItemCount;
    Bytes.assign(size_t(Wanted) * kSceneItemBytes, 0);
    if (const DWORD R = List.readList(Bytes.data(), Bytes.size()))
      return R;
    for (uint32_t I = 0; I < Wanted; ++I) {
      const uint8_t *P = Bytes.data() + I * kSceneItemBytes;
      Out.Items.push_back({get32(P + 4), get64(P + 48), get32(P + 76), get32(P + 92)});
    }
    return 0;
  }
  if (!OnlyFirstItem)
    return 0;
  Bytes.assign(kListBlockBytes + kLoneItemBytes, 0);
  if (const DWORD R = List.readList(Bytes.data(), Bytes.size()))
    return R;
  const uint8_t *P = Bytes.data() + kListBlockBytes;
  Out.Items.push_back({get32(P + 4), get64(P + 8), kNoRecord, kNoRecord});
  return 0;
}

} // namespace

void CTapeApi::FillThumbnailHeader(BITMAPINFOHEADER *Header) {
  if (!Header)
    return;
  *Header = BITMAPINFOHEADER{};
  Header->biSize = sizeof(BITMAPINFOHEADER);
  Header->biWidth = 80;
  Header->biHeight = 60;
  Header->biPlanes = 1;
  Header->biBitCount = 24;
  Header->biCompression = BI_RGB;
  Header->biSizeImage = kThumbnailBytes;
}

void CTapeApi::GetIndexThumbnail(DWORD TapeID, int Index, uint8_t *Buffer, bool FromSceneList) {
  if (!Buffer)
    return;
  const std::optional<ThumbError> Failed = ReadThumbnail(TapeID, Index, Buffer, FromSceneList);
  if (!Failed)
    return;
  std::memset(Buffer, 0, kThumbnailBytes);
  ShowDatabaseError(int32_t(Failed->Code), nullptr, nullptr);
}

std::optional<CTapeApi::ThumbError> CTapeApi::ReadThumbnail(DWORD TapeID, int Index, uint8_t *Buffer,
                                                            bool FromSceneList) {
  if (Index == -1 || Index == -2) {
    TapeInfo *Info = nullptr;
    const DWORD R = Db.GetTapeInfoLight(m_hWnd, TapeID, &Info);
    if (R != 0 || !Info)
      return ThumbError{R ? R : kReadShort, 1};
    Index = int(Info->BestIndex);
    Db.FreeTape(m_hWnd, Info);
  }
  if (FromSceneList) {
    if (Index < 0 || size_t(Index) >= Scenes.size()) {
      std::memset(Buffer, 0, kThumbnailBytes);
      return std::nullopt;
    }
    return ReadRecordPicture(Scenes[size_t(Index)].TapeID, Scenes[size_t(Index)].Record, Buffer);
  }
  if (IsListCapsule(TapeID))
    return ReadListPicture(TapeID, Buffer);
  if (GetCapsuleState(TapeID) & (StateFailed | StateRecording)) {
    std::memset(Buffer, 0, kThumbnailBytes);
    return std::nullopt;
  }
  return ReadRecordPicture(TapeID, uint32_t(Index), Buffer);
}

std::optional<CTapeApi::ThumbError> CTapeApi::ReadRecordPicture(DWORD TapeID, uint32_t Record, uint8_t *Buffer) {
  OpenCapsule Capsule(Db, m_hWnd, TapeID);
  if (Capsule.result() == kPasswordProtected) {
    std::memset(Buffer, 0, kThumbnailBytes);
    return std::nullopt;
  }
  if (Capsule.result() != 0)
    return ThumbError{Capsule.result(), 2};
  uint32_t Count = 0;
  if (const DWORD R = Capsule.recordCount(Count))
    return ThumbError{R, 4};
  if (Count == 0 || Count <= Record) {
    std::memset(Buffer, 0, kThumbnailBytes);
    return std::nullopt;
  }
  if (const DWORD R = Capsule.seekIndex(kHeaderBytes + uint64_t(Record) * kRecordBytes))
    return ThumbError{R, 3};
  std::vector<uint8_t> Bytes(kRecordBytes);
  if (const DWORD R = Capsule.readIndex(Bytes.data(), Bytes.size()))
    return ThumbError{R, 4};
  expandPicture(Bytes.data() + kPictureAt, Buffer);
  return std::nullopt;
}

// A list capsule shows the picture where its first item starts: the first
// record of the capsule it refers to whose movie position is not below the
// item's start. Black when no record qualifies.
std::optional<CTapeApi::ThumbError> CTapeApi::ReadListPicture(DWORD TapeID, uint8_t *Buffer) {
  std::memset(Buffer, 0, kThumbnailBytes);
  ListData List;
  {
    OpenCapsule ListCapsule(Db, m_hWnd, TapeID);
    if (ListCapsule.result() != 0)
      return ThumbError{ListCapsule.result(), 2};
    if (const DWORD R = readListData(ListCapsule, List, true))
      return ThumbError{R, 5};
  }
  if (List.Items.empty())
    return std::nullopt;
  const ListData::Item &Item = List.Items.front();
  // The capsule the item refers to fails as any capsule does.
  OpenCapsule Capsule(Db, m_hWnd, Item.TapeID);
  if (Capsule.result() == kPasswordProtected)
    return std::nullopt;
  if (Capsule.result() != 0)
    return ThumbError{Capsule.result(), 2};
  uint32_t Count = 0;
  if (const DWORD R = Capsule.recordCount(Count))
    return ThumbError{R, 4};
  std::vector<uint8_t> Bytes(kRecordBytes);
  for (uint32_t I = 0; I < Count; ++I) {
    if (const DWORD R = Capsule.readIndex(Bytes.data(), Bytes.size()))
      return ThumbError{R, 4};
    if (get64(Bytes.data() + 8) >= Item.Start) {
      expandPicture(Bytes.data() + kPictureAt, Buffer);
      break;
    }
  }
  return std::nullopt;
}

bool CTapeApi::GetSceneAt(int Position, DWORD &TapeID, DWORD &Record) const {
  if (Position < 0 || size_t(Position) >= Scenes.size())
    return false;
  TapeID = Scenes[size_t(Position)].TapeID;
  Record = Scenes[size_t(Position)].Record;
  return true;
}

uint32_t CTapeApi::RecordsHeld(DWORD TapeID) {
  TapeInfo *Info = nullptr;
  if (Db.GetTapeInfoLight(m_hWnd, TapeID, &Info) != 0 || !Info)
    return 0;
  const uint32_t Count = recordsFitting(Info->IndexInfoSize);
  Db.FreeTape(m_hWnd, Info);
  return Count;
}

int CTapeApi::BuildSceneList(DWORD TapeID) {
  if (GetCapsuleState(TapeID) & StateFailed)
    return 0;
  SceneListTape = TapeID;
  Scenes.clear();
  if (IsServerCapsule(TapeID))
    return 0;
  OpenCapsule Capsule(Db, m_hWnd, TapeID);
  if (Capsule.result() == kPasswordProtected)
    return 0;
  auto fail = [&](DWORD Code) {
    Capsule.close();
    Scenes.clear();
    ShowDatabaseError(int32_t(Code), nullptr, nullptr);
    return 0;
  };
  if (Capsule.result() != 0)
    return fail(Capsule.result());

  if (!IsListCapsule(TapeID)) {
    if (Capsule.tape()->IndexInfoSize <= 0)
      return 0;
    uint32_t Count = 0;
    if (const DWORD R = Capsule.recordCount(Count))
      return fail(R);
    Scenes.resize(Count);
    for (uint32_t I = 0; I < Count; ++I)
      Scenes[I] = {TapeID, I};
    return int(Count);
  }

  // A list capsule: its scene items' records, each item held to what the
  // capsule it refers to has; without scene items every record of every
  // capsule it lists, in the list's order.
  const ULONGLONG Started = GetTickCount64();
  ListData List;
  if (const DWORD R = readListData(Capsule, List, false))
    return fail(R);
  if (List.HasSceneItems) {
    for (const ListData::Item &Item : List.Items) {
      // (-1, -1) names no records; a reversed range adds nothing.
      if ((Item.First == kNoRecord && Item.Last == kNoRecord) || Item.First > Item.Last)
        continue;
      const uint32_t Held = RecordsHeld(Item.TapeID);
      const uint32_t Last = std::min(Item.Last, Held ? Held - 1 : 0);
      for (uint32_t R = Item.First; Held && R <= Last; ++R)
        Scenes.push_back({Item.TapeID, R});
    }
  } else {
    for (const uint32_t Entry : List.Entries) {
      OpenCapsule Listed(Db, m_hWnd, Entry);
      uint32_t Count = 0;
      if (Listed.result() != 0 || Listed.tape()->IndexInfoSize <= 0 || Listed.recordCount(Count) != 0)
        continue;
      for (uint32_t R = 0; R < Count; ++R)
        Scenes.push_back({Entry, R});
    }
  }
  TraceLine(formatText("%sのサムネイル:%d(%d)",
                       {GetCapsuleName(TapeID), int(Scenes.size()), int(GetTickCount64() - Started)}));
  return int(Scenes.size());
}

} // namespace shelfview
