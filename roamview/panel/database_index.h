// The index of a capsule of the local database, read through the database
// access server: the capsule ID (the source name in decimal) is opened,
// the index data read with the server's seek and read calls, and the
// capsule closed with the reader. Each reader starts COM for the thread
// that opened it and ends it again when it goes, so the prefetch thread
// and the strip each open their own.
#pragma once

#include "roamview/panel/index_source.h"

namespace roamview::panel {

class DatabaseIndexOpener : public IIndexOpener {
public:
  // Only the database kind is read; other kinds go to Local.
  explicit DatabaseIndexOpener(IIndexOpener &Local) : Local(Local) {}
  std::unique_ptr<IIndexReader> open(const std::string &SourceName, int Kind) override;

private:
  IIndexOpener &Local;
};

} // namespace roamview::panel
