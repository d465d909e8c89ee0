/*
 * Keeps four counters in a named shared mapping and raises them around writes. A WriteScope adds
 * to the begun counts when it is built and to the ended counts when it is destroyed, and
 * readWriteStamp loads all four for a reader to compare. The file name, judged by writeKindOf,
 * decides whether the catalogue pair moves too. The mapping is made on first use, and again on the
 * next use after closeCountView.
 */
#include "vaultdb/core/write_count.h"

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/core/process_objects.h"
#include "vaultdb/vaultdb.h"

#include <array>
#include <atomic>
#include <mutex>
#include <strings.h>

namespace vaultdb {

namespace {

constexpr const char *WriteCountName = "Global\\VAULTDBWriteCount";

// Every process that opens the mapping must agree on this layout. New mappings start zeroed, so
// each pair begins equal.
struct SharedCounts {
  uint64_t Begun;
  uint64_t Ended;
  uint64_t CatalogueBegun;
  uint64_t CatalogueEnded;
};

struct CountView {
  std::mutex Lock;
  HANDLE Mapping = nullptr;
  SharedCounts *Counts = nullptr;
};

CountView &countView() {
  static CountView *View = new CountView; // lives as long as the process
  return *View;
}

void closeCountView() {
  CountView &V = countView();
  std::lock_guard<std::mutex> Guard(V.Lock);
  if (V.Counts)
    UnmapViewOfFile(V.Counts);
  if (V.Mapping)
    CloseHandle(V.Mapping);
  V.Counts = nullptr;
  V.Mapping = nullptr;
}

// The shared counts, mapped on first use; null when they cannot be.
SharedCounts *sharedCounts() {
  CountView &V = countView();
  std::lock_guard<std::mutex> Guard(V.Lock);
  if (V.Counts)
    return V.Counts;
  CKavoSecurityAttributes Everyone(KavoFileAccessMask);
  CKavoFileMapping Mapping;
  if (!Mapping.Create(INVALID_HANDLE_VALUE, Everyone.Get(), PAGE_READWRITE, 0, sizeof(SharedCounts),
                      WriteCountName))
    return nullptr;
  void *View = MapViewOfFile(Mapping.GetHandle(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedCounts));
  if (!View)
    return nullptr;
  // Guarded by V.Lock. The view may be mapped again after closeCountView, but the hook is handed
  // over only once.
  static bool Registered = false;
  if (!Registered) {
    keepsProcessObjects(closeCountView);
    Registered = true;
  }
  V.Mapping = Mapping.Detach();
  V.Counts = static_cast<SharedCounts *>(View);
  return V.Counts;
}

} // namespace

bool readWriteStamp(WriteStamp &Stamp) {
  SharedCounts *Counts = sharedCounts();
  if (!Counts)
    return false;
  // The end count first: a write that begins between the two loads shows
  // as begun and not ended.
  Stamp.CatalogueEnded = std::atomic_ref<uint64_t>(Counts->CatalogueEnded).load();
  Stamp.Ended = std::atomic_ref<uint64_t>(Counts->Ended).load();
  // With both counts at 5, a write that begins after the load above gives Ended 5 and Begun 6, so
  // settled() is false; loaded the other way round, 5 and 5 would hide it.
  Stamp.Begun = std::atomic_ref<uint64_t>(Counts->Begun).load();
  Stamp.CatalogueBegun = std::atomic_ref<uint64_t>(Counts->CatalogueBegun).load();
  return true;
}

// For "db\VAULTDBDrive.SVD~new" the folder and then "~new" are cut off, and the rest matches a
// table: Catalogue. Case is ignored.
WriteKind writeKindOf(const std::string &Path) {
  static constexpr std::array<const char *, 3> Tables = {"VAULTDBFolder.SVD", "VAULTDBDrive.SVD",
                                                         "VAULTDBVideoCapsuleList.SVD"};
  const size_t Slash = Path.find_last_of("\\/");
  std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  const std::string Temporary = "~new";
  if (Name.size() > Temporary.size() && Name.compare(Name.size() - Temporary.size(), Temporary.size(), Temporary) == 0)
    Name.resize(Name.size() - Temporary.size());
  for (const char *Table : Tables)
    if (strcasecmp(Name.c_str(), Table) == 0)
      return WriteKind::Catalogue;
  return WriteKind::Other;
}

// A catalogue write begins in both counts before it can change anything and
// ends in both after it is done.
WriteScope::WriteScope(WriteKind Kind) : Catalogue(Kind == WriteKind::Catalogue) {
  // Without the shared counts Counted stays false, so the destructor adds no end that had no
  // beginning.
  if (SharedCounts *Counts = sharedCounts()) {
    if (Catalogue)
      std::atomic_ref<uint64_t>(Counts->CatalogueBegun).fetch_add(1);
    std::atomic_ref<uint64_t>(Counts->Begun).fetch_add(1);
    Counted = true;
  }
}

WriteScope::~WriteScope() {
  if (!Counted)
    return;
  if (SharedCounts *Counts = sharedCounts()) {
    std::atomic_ref<uint64_t>(Counts->Ended).fetch_add(1);
    if (Catalogue)
      std::atomic_ref<uint64_t>(Counts->CatalogueEnded).fetch_add(1);
  }
}

} // namespace vaultdb

// On FALSE neither output is written.
BOOL _KavoGetWriteStamp(ULONGLONG *Begun, ULONGLONG *Ended) {
  vaultdb::WriteStamp Stamp;
  if (!Begun || !Ended || !vaultdb::readWriteStamp(Stamp))
    return FALSE;
  *Begun = Stamp.Begun;
  *Ended = Stamp.Ended;
  return TRUE;
}
