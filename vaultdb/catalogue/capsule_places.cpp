#include "vaultdb/catalogue/capsule_places.h"

#include "vaultdb/core/db_paths.h"
#include "vaultdb/core/process_objects.h"
#include "vaultdb/core/table_store.h"

#include <map>
#include <mutex>
#include <utility>

namespace vaultdb {

namespace {

// Places are kept per database root (a test may move it within a process).
using PlaceKey = std::pair<uint32_t, uint32_t>;

struct KeptPlaces {
  std::mutex Lock;
  std::string Root;
  uint64_t StoreChanges = 0; // the store the places were read through
  WriteStamp Stamp;          // the catalogue counts the places were read under
  std::map<PlaceKey, CapsulePlace> Places;
};

// A process keeps places for at most this many capsules at a time; more are
// read afresh until the catalogue's next change empties the set.
constexpr size_t MostKept = 256;

void forgetPlaces();

KeptPlaces &keptPlaces() {
  static KeptPlaces *Kept = [] {
    // Counts of one machine root mean nothing in the next.
    keepsProcessObjects(forgetPlaces);
    return new KeptPlaces;
  }();
  return *Kept;
}

void forgetPlaces() {
  KeptPlaces &Kept = keptPlaces();
  std::lock_guard<std::mutex> Guard(Kept.Lock);
  Kept.Places.clear();
  Kept.Root.clear();
}

bool sameCatalogue(const WriteStamp &A, const WriteStamp &B) {
  return A.CatalogueBegun == B.CatalogueBegun && A.CatalogueEnded == B.CatalogueEnded;
}

} // namespace

bool keptCapsulePlace(uint32_t FolderID, uint32_t CapsuleID, CapsulePlace &Place) {
  if (!tableStoreIsPlatform())
    return false;
  WriteStamp Now;
  if (!readWriteStamp(Now))
    return false;
  KeptPlaces &Kept = keptPlaces();
  std::lock_guard<std::mutex> Guard(Kept.Lock);
  if (Kept.Root != dbPaths().Root || Kept.StoreChanges != tableStoreChanges() || !sameCatalogue(Kept.Stamp, Now) ||
      !Now.catalogueSettled())
    return false;
  auto Found = Kept.Places.find({FolderID, CapsuleID});
  if (Found == Kept.Places.end())
    return false;
  Place = Found->second;
  return true;
}

void keepCapsulePlace(uint32_t FolderID, uint32_t CapsuleID, const CapsulePlace &Place, const WriteStamp &Before) {
  if (!tableStoreIsPlatform() || !Before.catalogueSettled())
    return;
  WriteStamp After;
  if (!readWriteStamp(After) || !sameCatalogue(Before, After))
    return;
  KeptPlaces &Kept = keptPlaces();
  std::lock_guard<std::mutex> Guard(Kept.Lock);
  const std::string &Root = dbPaths().Root;
  if (Kept.Root != Root || Kept.StoreChanges != tableStoreChanges() || !sameCatalogue(Kept.Stamp, Before) ||
      Kept.Places.size() >= MostKept) {
    Kept.Places.clear();
    Kept.Root = Root;
    Kept.StoreChanges = tableStoreChanges();
    Kept.Stamp = Before;
  }
  Kept.Places[{FolderID, CapsuleID}] = Place;
}

} // namespace vaultdb
