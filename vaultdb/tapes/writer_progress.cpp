#include "vaultdb/tapes/writer_progress.h"

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/core/process_objects.h"
#include "vaultdb/tapes/data_files.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace vaultdb {

namespace {

// The mapping's layout. The sizes only grow while one writer has it; the
// capsule names the recording, so a reader never takes the figures of
// another tape that had this ID before.
struct Progress {
  uint32_t FolderID;
  uint32_t VideoCapsuleID;
  uint32_t MovieFiles; // entries of the writer's movie chain
  uint32_t IndexFiles;
  int64_t MovieBytes;
  int64_t IndexBytes;
};

std::string mappingName(uint32_t TapeID) {
  char Name[64];
  std::snprintf(Name, sizeof Name, "VAULTDBWriterProgress-%u", unsigned(TapeID));
  return Name;
}

struct WriterTable {
  std::mutex Mutex;
  std::map<uint32_t, KavoMappedView> Mappings;
};

void closeWriterMappings();
WriterTable &writerTable() {
  static WriterTable *Table = [] {
    keepsProcessObjects(closeWriterMappings);
    return new WriterTable;
  }();
  return *Table;
}

void closeMapping(const KavoMappedView &Mapping) {
  if (Mapping.View)
    UnmapViewOfFile(Mapping.View);
  if (Mapping.Mapping)
    CloseHandle(Mapping.Mapping);
}

void closeWriterMappings() {
  WriterTable &Table = writerTable();
  std::lock_guard<std::mutex> Guard(Table.Mutex);
  for (const auto &[TapeID, Mapping] : Table.Mappings)
    closeMapping(Mapping);
  Table.Mappings.clear();
}

uint32_t chainLength(const KavoDataFile *Head) {
  uint32_t Count = 0;
  for (; Head; Head = Head->Next)
    ++Count;
  return Count;
}

// The writer's view for TapeID, made on first use; null when none can be had.
Progress *writerView(const TapeInfo &Tape) {
  WriterTable &Table = writerTable();
  std::lock_guard<std::mutex> Guard(Table.Mutex);
  auto Found = Table.Mappings.find(Tape.ID);
  if (Found != Table.Mappings.end())
    return static_cast<Progress *>(Found->second.View);
  CKavoSecurityAttributes Everyone(KavoFileAccessMask);
  HANDLE Mapping = CreateFileMapping(INVALID_HANDLE_VALUE, Everyone.Get(), PAGE_READWRITE, 0, sizeof(Progress),
                                     mappingName(Tape.ID).c_str());
  if (!Mapping)
    return nullptr;
  void *View = MapViewOfFile(Mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Progress));
  if (!View) {
    CloseHandle(Mapping);
    return nullptr;
  }
  // A mapping left by an earlier writer of this ID starts again from this
  // capsule: its sizes go to 0 before it is named.
  auto *P = static_cast<Progress *>(View);
  std::atomic_ref<int64_t>(P->MovieBytes).store(0);
  std::atomic_ref<int64_t>(P->IndexBytes).store(0);
  std::atomic_ref<uint32_t>(P->FolderID).store(Tape.FolderID);
  std::atomic_ref<uint32_t>(P->VideoCapsuleID).store(Tape.VideoCapsuleID);
  Table.Mappings[Tape.ID] = KavoMappedView{Mapping, View};
  return P;
}

} // namespace

void publishWriterProgress(const TapeInfo &Tape) {
  if (Tape.IsLocal != 1)
    return;
  Progress *P = writerView(Tape);
  if (!P)
    return;
  // The file counts first: a reader that sees the new sizes sees the files
  // they lie in.
  std::atomic_ref<uint32_t>(P->MovieFiles).store(chainLength(Tape.MovieFiles));
  std::atomic_ref<uint32_t>(P->IndexFiles).store(chainLength(Tape.IndexFiles));
  std::atomic_ref<int64_t>(P->MovieBytes).store(Tape.MovieBytes);
  std::atomic_ref<int64_t>(P->IndexBytes).store(Tape.IndexBytes);
}

void endWriterProgress(uint32_t TapeID) {
  KavoMappedView Mapping{};
  {
    WriterTable &Table = writerTable();
    std::lock_guard<std::mutex> Guard(Table.Mutex);
    auto Found = Table.Mappings.find(TapeID);
    if (Found == Table.Mappings.end())
      return;
    Mapping = Found->second;
    Table.Mappings.erase(Found);
  }
  closeMapping(Mapping);
}

namespace {

// Raises a chain's readable size, and its last file's, to Published when
// the writer's chain has as many files as the reader's.
bool raise(KavoDataFile *Head, uint32_t WriterFiles, int64_t Published, int64_t &Readable) {
  if (Published <= Readable || !Head || chainLength(Head) != WriterFiles)
    return false;
  KavoDataFile *Last = Head;
  int64_t Before = 0;
  for (; Last->Next; Last = Last->Next)
    Before += Last->FileBytes;
  if (Before + Last->FileBytes < Published)
    Last->FileBytes = Published - Before;
  Readable = Published;
  return true;
}

} // namespace

bool followWriterProgress(TapeInfo &Tape) {
  if (Tape.IsLocal != 1)
    return false;
  HANDLE Mapping = OpenFileMapping(FILE_MAP_READ, FALSE, mappingName(Tape.ID).c_str());
  if (!Mapping)
    return false;
  void *View = MapViewOfFile(Mapping, FILE_MAP_READ, 0, 0, sizeof(Progress));
  bool Grew = false;
  if (View) {
    auto *P = static_cast<Progress *>(View);
    int64_t Movie = std::atomic_ref<int64_t>(P->MovieBytes).load();
    int64_t Index = std::atomic_ref<int64_t>(P->IndexBytes).load();
    uint32_t MovieFiles = std::atomic_ref<uint32_t>(P->MovieFiles).load();
    uint32_t IndexFiles = std::atomic_ref<uint32_t>(P->IndexFiles).load();
    if (std::atomic_ref<uint32_t>(P->FolderID).load() == Tape.FolderID &&
        std::atomic_ref<uint32_t>(P->VideoCapsuleID).load() == Tape.VideoCapsuleID) {
      Grew = raise(Tape.MovieFiles, MovieFiles, Movie, Tape.assignedTotalMovieSize);
      Grew = raise(Tape.IndexFiles, IndexFiles, Index, Tape.assignedTotalIndexInfoSize) || Grew;
    }
    UnmapViewOfFile(View);
  }
  CloseHandle(Mapping);
  return Grew;
}

} // namespace vaultdb
