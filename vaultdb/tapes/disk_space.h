// Disk space of recordings: the arithmetic between recording length, tape
// quality and bytes; making data files where there is room; pre-allocating
// a timer recording's files; measuring and removing a tape's files.
#pragma once

#include "filters/common/capsule_format.h"
#include "vaultdb/kavo_records.h"
#include "vaultdb/tapes/data_files.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>

namespace vaultdb {

// One index record per whole half second after the index header.
inline constexpr uint64_t CapsuleHeaderBytes = tavisk::capsule::HeaderSize;
inline constexpr uint64_t CapsuleIndexRecordBytes = tavisk::capsule::RecordSize;
// Data files made for writing need this much free space (they start empty).
inline constexpr uint64_t MinMovieFileBytes = 10485760;
inline constexpr uint64_t MinIndexFileBytes = 1048576;
inline constexpr uint32_t MaxReservationMs = 86400000;

// Movie bytes: whole seconds × (bit rate / 8); index bytes: whole half
// seconds × 7220 + 328. 1003 when the quality has no multiplex bit rate.
DWORD diskSpaceFromTime(uint32_t LengthMs, uint32_t Quality, uint64_t &MovieBytes, uint64_t &IndexBytes);
// Milliseconds that Bytes of movie and index data hold at MuxBitrate bits/s.
uint32_t timeFromDiskSpace(uint64_t Bytes, uint32_t MuxBitrate);

// The free bytes of a drive as the recordings see them: the media list's
// figure (with its reserve), or for a drive that is not listed the same
// reserve applied to what the drive reports. 5002 when neither can be read.
DWORD mediumFreeBytes(char Letter, int64_t &FreeBytes, int64_t *TotalBytes = nullptr);

// Creates (or empties) the file at Path on its drive when the drive has at
// least MinSize free bytes; Size is Wanted or all the free bytes when fewer.
// Pre-allocates the size when asked. 10007 no room, 7003 path too long,
// 10019 cannot create or size.
DWORD createDataFileWithRoom(const std::string &Path, uint64_t Wanted, uint64_t MinSize, bool Preallocate,
                             uint64_t &Size);

// Pre-allocation by tape ID for the reservation operations: reads the tape,
// pre-allocates its movie and index files for LengthMs, frees the record.
DWORD reserveTapeSpaceByID(HWND Window, DWORD TapeID, DWORD LengthMs);
// Gives a pre-allocation back: deletes the tape's movie and index files,
// sets both assigned sizes to 0 and Status to RestoreStatus, under the tape
// lock. 9003, 7001 and the codes of the reads.
DWORD releaseTapeSpaceByID(HWND Window, DWORD TapeID, DWORD RestoreStatus);

} // namespace vaultdb

DWORD _KavoCreateFolderDataFile(HWND Window, const char *Format, char *Path, uint64_t Wanted, uint64_t MinSize,
                                uint64_t *Size, DWORD Preallocate, DWORD CabinetID);
// Kind 0 movie file, 1 index file of a local tape (empty, 10 MiB / 1 MiB of
// room needed); 3 and 4 the same on a removable medium ("%c:\QvxExt\%04d",
// 7006). 10008 for another kind. The entry is appended to its chain, its
// file open for reading and writing.
DWORD _KavoCreateTapeDataFile(HWND Window, TapeInfo *Tape, DWORD Kind, KavoDataFile **Entry);
// For every entry: with Cut, a file longer than its data is cut back to
// DataBytes; then an owned handle is closed. Always 0.
DWORD _KavoTruncateDataFile(HWND Window, KavoDataFile *First, DWORD Cut);
// Deletes the file of every entry without data and empties its path. 0.
DWORD _KavoRemoveDataFile(HWND Window, KavoDataFile **First);
// Pre-allocates a tape's files for a timer recording of LengthMs; Status 4.
// 1019, 1003, 2001, 10007, 9003, 7001, 10001.
DWORD _KavoReserveTapeDiskSpace(HWND Window, TapeInfo *Tape, DWORD LengthMs);
// Bytes the tape's files occupy (movie + index, or the list file). 7014 a
// file is missing, 7016 cannot be opened.
DWORD _KavoGetTapeFileSizes(HWND Window, TapeInfo *Tape, uint64_t *Bytes);
// Deletes numbered leftover files "NNNN-*.MPG/SSX/SPB" of the tape ID under
// the database directory of every listed medium.
DWORD _KavoDeleteSuffixFiles(HWND Window, DWORD TapeID);
