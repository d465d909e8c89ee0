// The copies that run through the database's data calls on the calling
// thread: a movie capsule to or from a server, and a list capsule whose
// tape IDs are mapped to the capsules copied before it.
#include "shelfview/lib/capsule_transfers.h"

#include "shelfview/lib/capsule_workers.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/lib/open_capsule.h"
#include "shelfview/lib/worker_rules.h"

#include "platform/mfc/mfc.h"

#include <array>
#include <cstring>
#include <vector>

namespace shelfview {

namespace {

constexpr DWORD AcrossBlock = 32768;
constexpr DWORD ServerAsksCode = 1000000000, MediumFull = 13018, QualityRefused = 1003, ServerRefused = 16031;
constexpr DWORD ReadFailedCode = 2006, ServerWriteFailed = 0x20000807, PasswordCode = 1038;
// Block sizes of a list capsule's data, which runs in this order: head, entries, scenes, then
// optionally an extension, one record per scene and the counted items. Entries, scenes and items
// carry a tape ID at byte 4.
constexpr size_t HeadBytes = 16, EntryBytes = 8, SceneItemBytes = 96, ExtensionBytes = 224, RecordBytes = 128,
                 ItemBytes = 192, IdOffset = 4;

uint32_t le32(const uint8_t *P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }
void put32(uint8_t *P, uint32_t V) {
  for (int I = 0; I < 4; ++I)
    P[I] = uint8_t(V >> (8 * I));
}

} // namespace

// Returns the new capsule's ID, or 0 when no copy was left behind. Once the progress is set up, a
// failure cancels it; the end of the method reads that one state to decide between keeping and
// deleting the new capsule, and a caller who passed Given can see it too.
DWORD CCapsuleTransfers::CopyCapsuleAcross(DWORD TapeID, DWORD Destination, WorkerProgress *Given) {
  if (Api.IsReservedCapsule(TapeID)) {
    AfxMessageBox(resText(worker_text::WaitingForRecording).c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    return 0;
  }
  if (Api.IsStatusNine(TapeID) || Api.HasPassword(TapeID))
    return 0;
  std::unique_ptr<WorkerProgress> Own;
  if (!Given) {
    Own = Factory ? Factory(worker_text::CopyCaption) : nullptr;
    if (!Own)
      Own = std::make_unique<WorkerProgress>();
    Own->Create();
  }
  // From here on the code need not know whose window it is; Own stays empty when the caller gave
  // one, and otherwise keeps the window alive until the return.
  WorkerProgress &Progress = Given ? *Given : *Own;
  const HWND W = Api.ClientWindow();

  std::string Name, Creator;
  DWORD Quality = 0;
  uint64_t Total = 0;
  {
    TapeRecord Light(Db, W);
    if (const DWORD Code = Db.GetTapeInfoLight(W, TapeID, Light.out()); Code != 0 || !Light) {
      Progress.Cancel();
      Api.ShowDatabaseError(int32_t(Code ? Code : 1008), nullptr, nullptr);
      return 0;
    }
    // Copied into strings because the record ends with this block.
    Name = Light->Name ? Light->Name : "";
    Creator = Light->Creator ? Light->Creator : "";
    Quality = Light->Quality;
    // Covers both parts, since Done keeps counting from the movie data into the index data.
    Total = uint64_t(Light->MovieSize) + uint64_t(Light->IndexInfoSize);
  }
  OpenCapsule From(Db, W);
  if (const DWORD Code = From.Open(TapeID, 0)) {
    // A password the index did not know yet (a server's cache may lag) is
    // refused as quietly as one it knew.
    if (Code != PasswordCode)
      Api.ShowDatabaseError(int32_t(Code), Name.c_str(), nullptr);
    Progress.Cancel();
    return 0;
  }
  DWORD NewTape = 0;
  bool Failed = false;
  const DWORD Created = Db.CreateTape(W, &NewTape, Name.c_str(), Destination, Creator.c_str(), 0, Quality);
  // After a yes the copy goes on with the capsule ID already received; after a no that capsule is
  // deleted below.
  if (Created == ServerAsksCode) {
    if (AfxMessageBox(resText(worker_text::ServerAsks).c_str(), MB_YESNO | MB_ICONQUESTION, 0) != IDYES)
      Failed = true;
  } else if (Created != 0) {
    Failed = true;
    if (Created == MediumFull)
      Api.ShowDatabaseError(int32_t(Created), Name.c_str(), Api.GetCabinetName(Destination, false).c_str());
    else if (Created == QualityRefused)
      Api.ShowDatabaseError(int32_t(Created), Api.IsNetworkCabinet(Destination) ? "net" : nullptr, nullptr);
    else if (Created == ServerRefused)
      Api.ShowDatabaseError(int32_t(Created), nullptr, nullptr);
    else
      Api.ShowDatabaseError(int32_t(Created), Name.c_str(), nullptr);
  }
  // A creation that failed or was declined may still have given an ID, so the capsule is removed
  // when there is one. An ID of 0 counts as a failure whatever the code was.
  if (Failed || NewTape == 0) {
    Progress.Cancel();
    if (NewTape)
      Api.DeleteCapsule(NewTape, false, Api.IsNetworkCabinet(Destination));
    return 0;
  }

  OpenCapsule To(Db, W);
  // No return here: Failed keeps both copy passes from starting, and the common ending closes the
  // source and deletes the new capsule.
  if (const DWORD Code = To.Open(NewTape, 1)) {
    Api.ShowDatabaseError(int32_t(Code), nullptr, nullptr);
    Failed = true;
  }
  std::vector<uint8_t> Block(AcrossBlock);
  uint64_t Done = 0;
  // Copies one of the two data streams block by block until its end, a failure or a cancel. The
  // condition is tested before the first read, so the second pass does nothing once the first has
  // failed.
  const auto copyPart = [&](bool Movie) {
    while (!Failed && !Progress.IsCancelled()) {
      ULONGLONG Got = 0;
      const DWORD Read = Movie ? Db.ReadMovieData(W, Block.data(), AcrossBlock, &Got, From.get())
                               : Db.ReadIndexInfoData(W, Block.data(), AcrossBlock, &Got, From.get());
      const auto Kind = CCapsuleWorkers::ClassifyRead(Read, Got);
      if (Kind == CCapsuleWorkers::ReadKind::Failed) {
        Api.ShowDatabaseError(int32_t(Read == ReadFailedCode ? ServerRefused : Read), nullptr, nullptr);
        Failed = true;
        break;
      }
      if (Kind == CCapsuleWorkers::ReadKind::End)
        break;
      ULONGLONG Put = 0;
      DWORD Wrote = Movie ? Db.WriteMovieData(W, Block.data(), DWORD(Got), &Put, To.get())
                          : Db.WriteIndexInfoData(W, Block.data(), DWORD(Got), &Put, To.get());
      // A write that reports success but took fewer bytes than were read would leave a gap, so it
      // is turned into an error.
      if (Wrote == 0 && Put != Got)
        Wrote = Movie ? 10005 : 2003;
      if (Wrote != 0) {
        Api.ShowDatabaseError(int32_t(Wrote == ServerWriteFailed ? ServerRefused : Wrote), nullptr, nullptr);
        Failed = true;
        break;
      }
      Done += Got;
      // The position runs from 0 to 1000: 327680 of 1000000 bytes gives 327. It is capped in case
      // more data arrives than the record announced, and a Total of 0 is kept out of the division.
      Progress.SetPos(int(Total ? std::min<uint64_t>(Done * 1000 / Total, 1000) : 0));
    }
  };
  copyPart(true);
  copyPart(false);
  if (Failed)
    Progress.Cancel();
  // The copy counts only if the destination also closes without an error. After a cancel the
  // result does not matter, as the capsule is deleted anyway.
  if (const DWORD Closed = To.Close(); Closed != 0 && !Progress.IsCancelled()) {
    Api.ShowDatabaseError(int32_t(Closed), nullptr, nullptr);
    Progress.Cancel();
  }
  if (!Progress.IsCancelled()) {
    // These details are not among the arguments of CreateTape, so they are set afterwards, with
    // the destination closed. A source record that cannot be read leaves them out but does not
    // undo the copy.
    TapeRecord Full(Db, W);
    if (Db.GetTapeInfo(W, TapeID, Full.out()) == 0 && Full) {
      Db.SetTapeSource(W, NewTape, Full->Channel, Full->Caption ? Full->Caption : "");
      Db.SetTapeMemo(W, NewTape, Full->Memo ? Full->Memo : "");
      Db.SetTapeRecordDate(W, NewTape, Full->RecordDate);
      Db.SetTapeLength(W, NewTape, Full->Length);
    }
    Progress.SetPos(1000);
  }
  From.Close();
  if (!Progress.IsCancelled())
    return NewTape;
  Api.DeleteCapsule(NewTape, false, Api.IsNetworkCabinet(Destination));
  return 0;
}

// Copies the list block by block in the order of its layout, replacing tape IDs through Map on the
// way. Map leads from a source capsule's ID to that of its copy, so those capsules must have been
// copied first. Returns 0 after a failure, with the new list deleted.
DWORD CCapsuleTransfers::CopyListCapsule(DWORD TapeID, DWORD Destination,
                                         const std::unordered_map<uint32_t, uint32_t> &Map) {
  const HWND W = Api.ClientWindow();
  OpenCapsule From(Db, W);
  if (const DWORD Code = From.Open(TapeID, 0)) {
    Api.ShowDatabaseError(int32_t(Code), Api.GetCapsuleName(TapeID).c_str(), nullptr);
    return 0;
  }
  const std::string Name = From->Name ? From->Name : "", Creator = From->Creator ? From->Creator : "";
  DWORD NewTape = 0;
  if (const DWORD Code = Db.CreateTape(W, &NewTape, Name.c_str(), Destination, Creator.c_str(), 1, 1)) {
    Api.ShowDatabaseError(int32_t(Code), Name.c_str(), nullptr);
    return 0;
  }
  OpenCapsule To(Db, W);
  bool Ok = true;
  if (const DWORD Code = To.Open(NewTape, 1)) {
    Api.ShowDatabaseError(int32_t(Code), Name.c_str(), nullptr);
    Ok = false;
  }
  // Reads exactly Size bytes; Present false when the data had ended.
  const auto readExactly = [&](uint8_t *Into, size_t Size, bool *Present = nullptr) {
    ULONGLONG Got = 0;
    const DWORD R = Db.ReadListData(W, Into, DWORD(Size), &Got, From.get());
    if (Present)
      *Present = Got > 0;
    // Code 2005 is taken as the end of the data, so a full block that arrives with it is still
    // good.
    if (Got == Size && (R == 0 || R == 2005))
      return true;
    // Only a caller who passes Present may meet the end here without a failure; for the others
    // missing data clears Ok, and the whole copy is dropped.
    if (Present && Got == 0 && (R == 0 || R == 2005))
      return false; // ended before the block: not a failure
    Api.ShowDatabaseError(int32_t(R ? R : ReadFailedCode), nullptr, nullptr);
    Ok = false;
    return false;
  };
  const auto writeAll = [&](const uint8_t *Bytes, size_t Size) {
    ULONGLONG Put = 0;
    DWORD R = Db.WriteListData(W, Bytes, DWORD(Size), &Put, To.get());
    if (R == 0 && Put != Size)
      R = 2004;
    if (R != 0) {
      Api.ShowDatabaseError(int32_t(R), nullptr, nullptr);
      Ok = false;
    }
    return R == 0;
  };
  // Rewrites the ID in place and returns the new one. With a Map of 5 to 12, ID 5 becomes 12,
  // while an ID that is not in it, such as 9, becomes 0. The block itself is kept, so the counts
  // in the head remain right.
  const auto mapped = [&](uint8_t *Record) {
    const auto Found = Map.find(le32(Record + IdOffset));
    const uint32_t New = Found == Map.end() ? 0 : Found->second;
    put32(Record + IdOffset, New);
    return New;
  };

  std::array<uint8_t, HeadBytes> Head{};
  if (Ok && readExactly(Head.data(), Head.size()) && writeAll(Head.data(), Head.size())) {
    // Both counts are 16 bits, low byte first: the bytes 3 and 1 mean 3 + 256 = 259 entries.
    const unsigned Entries = unsigned(Head[12]) | unsigned(Head[13]) << 8;
    const unsigned Scenes = unsigned(Head[14]) | unsigned(Head[15]) << 8;
    // One buffer for all the block kinds below, sized for the largest of them.
    std::array<uint8_t, ItemBytes> Item{};
    for (unsigned I = 0; Ok && I < Entries; ++I) {
      if (!readExactly(Item.data(), EntryBytes))
        break;
      const uint32_t New = mapped(Item.data());
      // The reference is added only for an entry that was written and whose capsule has a copy.
      if (writeAll(Item.data(), EntryBytes) && New != 0)
        Db.TapeAppendRefferenceInfo(W, NewTape, New);
    }
    for (unsigned I = 0; Ok && I < Scenes; ++I)
      if (readExactly(Item.data(), SceneItemBytes)) {
        mapped(Item.data());
        writeAll(Item.data(), SceneItemBytes);
      }
    std::array<uint8_t, ExtensionBytes> Extension{};
    bool Present = false;
    // The extension is optional: a list that ends after its scenes is complete. A block that does
    // not begin with "HEEX" is not written, and the copy ends there without a failure.
    if (Ok && readExactly(Extension.data(), Extension.size(), &Present) && std::memcmp(Extension.data(), "HEEX", 4) == 0 &&
        writeAll(Extension.data(), Extension.size())) {
      // These records are copied unchanged, without mapping an ID.
      for (unsigned I = 0; Ok && I < Scenes; ++I)
        if (readExactly(Item.data(), RecordBytes))
          writeAll(Item.data(), RecordBytes);
      // The count comes from the data, but the first read that falls short clears Ok and stops the
      // loop.
      const uint32_t Counted = le32(Extension.data() + 8);
      for (uint32_t I = 0; Ok && I < Counted; ++I)
        if (readExactly(Item.data(), ItemBytes)) {
          mapped(Item.data());
          writeAll(Item.data(), ItemBytes);
        }
    }
  }
  if (const DWORD Closed = To.Close(); Closed != 0 && Ok) {
    Api.ShowDatabaseError(int32_t(Closed), nullptr, nullptr);
    Ok = false;
  }
  From.Close();
  if (Ok)
    return NewTape;
  Api.DeleteCapsule(NewTape, false, true);
  return 0;
}

} // namespace shelfview
