// The stand-alone record file of a tape: the copy of its tape record that
// lies beside its data files (a local tape's "NNNN.SVD", a removable
// medium's "NNNN.SDB", the ".sdb" files written next to exported movies).
// It is the only place where a tape's memo is kept, and it lets a folder or
// a medium describe its tapes by itself.
//
// Layout: a 2048-byte header block ("# VAULTDBExtTape" comment lines, the
// "FileVersion:" line, '#' filler and the field comment line), then a
// 6144-byte record, then optionally a piece list (text lines naming the data
// files). The record's first 1024 bytes are the fields of KavoTapeRecord;
// in a file whose extension is "SVD" or "SDB" they are stored shifted one
// place forward (the first digit of the five-digit TapeID is dropped, the
// trailer stays where it is). The memo follows at 1024: "%04d" length, ':',
// 4096 bytes of text, ':', '#' filler and CR LF.
#pragma once

#include "vaultdb/tapes/tape_record.h"
#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vaultdb {

inline constexpr uint32_t RecordFileHeaderSize = 2048;
inline constexpr uint32_t RecordFileRecordSize = 6144;
inline constexpr uint32_t RecordFileSize = RecordFileHeaderSize + RecordFileRecordSize;
inline constexpr size_t RecordFileMemoMax = 4096;
inline constexpr const char *RecordFileVersion = "02.00.00.990913";

// Columns of the unshifted 6144-byte record.
namespace RecordFileColumn {
inline constexpr size_t TapeNameLength = offsetof(KavoTapeRecord, TapeNameLength);
inline constexpr size_t TapeName = offsetof(KavoTapeRecord, TapeName);
inline constexpr size_t Length = offsetof(KavoTapeRecord, Length);
inline constexpr size_t LastModifiedDate = offsetof(KavoTapeRecord, LastModifiedDate);
inline constexpr size_t GenreCode = offsetof(KavoTapeRecord, GenreCode);
inline constexpr size_t MemoLength = 1024;
inline constexpr size_t Memo = 1029;
inline constexpr size_t MemoEnd = Memo + RecordFileMemoMax; // the ':' after the memo
} // namespace RecordFileColumn

// What a record file holds. Fields are stored as given, with these
// exceptions that the writer applies itself: Delete is always 0, a date
// whose year, month or day is 0 is written as zeros, a UID that is no GUID
// text is written as blanks. TapePassword is stored as given: callers pass
// the digest (vaultdb/core/password_digest.h), never a clear password.
struct RecordFileContent {
  TapeFields Fields;
  std::string Memo;          // at most 4096 bytes
  KavoVersion Version = {};  // the header's FileVersion (readers with header only)
};

// True for the extensions "SVD" and "SDB" in any letter case: the files
// whose record is stored shifted.
bool recordFileIsShifted(std::string_view Path);

// The 2048-byte header block.
std::string buildRecordFileHeader();

// The unshifted 6144-byte record of Content, LastModifiedDate as given;
// false when a field does not fit its columns (a number too wide, a memo
// over 4096 bytes, a text over its width): such a record is never written.
bool encodeRecordBlock(const RecordFileContent &Content, std::string &Block);
// Reads an unshifted record. Headerless also takes cStatus and the two
// assigned totals; the reader with header leaves them at their blank values.
// False when the record is damaged.
bool decodeRecordBlock(std::string_view Block, RecordFileContent &Content, bool Headerless);
// Between the stored and the unshifted form of the first 1024 bytes.
void shiftRecordBlock(std::string &Block);
void unshiftRecordBlock(std::string &Block);

// Writes the whole file, replacing an existing one, with LastModifiedDate
// set to now: 7021 cannot be created, 7022 header, 7023 record (the file is
// then deleted). A record that does not encode is refused with 7023 before
// anything is touched.
DWORD writeRecordFile(const std::string &Path, const RecordFileContent &Content);
// Reads header and record: 7021 open, 7024 short, 13023 no "FileVersion: ",
// 11007 bad version, 7022 record position, 7014 damaged record.
DWORD readRecordFile(const std::string &Path, RecordFileContent &Content);
// Reads only the record (no version): 7021, 7022, 7024, 10024 when the
// record is empty (first byte 0), 7014.
DWORD readRecordFileHeaderless(const std::string &Path, RecordFileContent &Content);

// The raw record of a file, unshifted (7021, 7022, 7024), and the record
// written back over an existing file, shifted, with LastModifiedDate set
// to now (7021, 7023). For in-place changes of one field.
DWORD readRecordBlock(const std::string &Path, std::string &Block);
DWORD writeRecordBlock(const std::string &Path, const std::string &Block);

// The piece list: the text lines after byte 8192, without line ends and
// empty lines. At most 64 KiB are read, at most 260 bytes per line.
DWORD readRecordFilePieces(const std::string &Path, std::vector<std::string> &Lines);

// A 36-character GUID text (8-4-4-4-12 hexadecimal digits).
bool isGuidText(std::string_view Text);

// The memo of a local tape, from the record file that its capsule-list
// entry names in its folder; codes of the tape, folder, list and file reads.
DWORD readTapeMemo(uint32_t TapeID, std::string &Memo);

} // namespace vaultdb

// TapeInfo and record files. The writer stores Tape's fields as the record
// file keeps them: TapeID 0 for a tape of a network server; TapelibID and
// Status only for a cabinet 1 to 3200 (else 0); for an "SDB" file the movie
// and index bytes of the current write-open (MovieBytes, IndexBytes), for
// any other file MovieSize and IndexInfoSize. 7021, 7022, 7023, 1008.
DWORD _KavoWriteTapeRecordFile(HWND Window, const char *Path, const TapeInfo *Tape);
// A new TapeInfo from a record file, its cabinet CabinetID (not the file's
// TapelibID), with the header's version; freed with KavoFreeTape. The codes
// of readRecordFile, 10001.
DWORD _KavoReadTapeRecordFile(HWND Window, const char *Path, DWORD CabinetID, TapeInfo **Out);
// The same without the header (no version; cStatus and the assigned totals
// are read too); 10024 for an empty record.
DWORD _KavoReadTapeRecordFileHeaderless(HWND Window, const char *Path, TapeInfo **Out);
