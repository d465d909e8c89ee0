// The index cache of removable media: a copy of every external tape's index
// data, made when its library is mounted, so that playing a tape from a slow
// medium reads the index from the local disk. It lives in the user's local
// application data folder, "...\Corvane Corporation\Vidmora\3.0\ExtCache",
// one file per tape named "<letter><NNNN>.SSX".
#pragma once

#include "vaultdb/core/platform.h"
#include "vaultdb/kavo_records.h"

#include <string>

namespace vaultdb {

// The cache file of tape Number of the medium in Letter; 0 or 11008.
DWORD extCacheFilePath(char Letter, DWORD Number, std::string &Path);

// Deletes every cache file of Letter (a file that cannot be deleted is
// reported and the pass goes on); 0, or 11008 when there is no cache
// directory to clean.
DWORD deleteExtCacheFiles(char Letter);

// Copies the index data of the tapes of a mounted library into the cache:
// every tape of the medium (Number 0) or only tape Number. A tape whose
// cache file exists already is left as it is; a tape whose index cannot be
// read gets no cache file. 0, 13016 when the entry is not mounted (fixed
// disks get no cache and give 0), 11008 when the cache directory cannot be
// made. Under the external-media lock.
DWORD buildExtIndexCache(const ExtMediaTableInfo &Entry, char Letter, DWORD Number);

} // namespace vaultdb

// Makes, once per process, the cache directory under the user's local
// application data folder and copies its path to Path (MAX_PATH bytes; may
// be null). 0, or 11008 when a level cannot be made or a file is in the way.
DWORD _KavoEnsureCacheDirectory(HWND Window, char *Path);
