/*
 * Binds the members of TapeFields to the columns of KavoTapeRecord and leaves the conversion
 * itself to the generic record codec. One table of field specs serves both directions, so a column
 * added there is written by encodeTapeRecord and read by decodeTapeRecord alike. The table and the
 * layout are constant, so calls share no changing state. A check value covers the finished bytes
 * and therefore has to be stamped after encoding.
 */
#include "vaultdb/tapes/tape_record.h"

#include <cstring>

namespace vaultdb {

// Offset and width are taken from the same column, so resizing a column in KavoTapeRecord carries
// over to its spec. The null pointer is never followed, since sizeof does not evaluate its
// operand. A text with a length column is listed twice with the same member, once as TextLength
// and once as Text: CreatorName feeds both CreatorNameLength and CreatorName.
#define TAPE_FIELD(Member, Name, Column, Kind, Colon)                                                \
  KAVO_FIELD(TapeFields, Member, Name, offsetof(KavoTapeRecord, Column),                            \
             sizeof(((KavoTapeRecord *)nullptr)->Column), Kind, Colon)

// Columns and widths come from KavoTapeRecord, so the public record and the
// codec cannot drift apart.
static const FieldSpec TapeFieldSpecs[] = {
    TAPE_FIELD(TapeID, "TapeID", TapeID, Number, true),
    TAPE_FIELD(CreatorName, "(sizeof)CreatorName", CreatorNameLength, TextLength, true),
    TAPE_FIELD(CreatorName, "CreatorName", CreatorName, Text, true),
    TAPE_FIELD(Type, "Type", Type, Number, true),
    TAPE_FIELD(TapelibID, "TapelibID", TapelibID, Number, true),
    TAPE_FIELD(BestScene, "BestScene", BestScene, Number, true),
    TAPE_FIELD(RecDate, "RecDate", RecDate, Date, true),
    TAPE_FIELD(DeleteDate, "DeleteDate", DeleteDate, Date, true),
    TAPE_FIELD(LastModifiedDate, "LastModifiedDate", LastModifiedDate, Date, true),
    TAPE_FIELD(MovieSize, "MovieSize", MovieSize, Number, true),
    TAPE_FIELD(IndexSize, "IndexSize", IndexSize, Number, true),
    TAPE_FIELD(Length, "Length", Length, Number, true),
    TAPE_FIELD(NotPlayed, "NotPlayed", NotPlayed, Number, true),
    TAPE_FIELD(Quality, "Quality", Quality, Number, true),
    TAPE_FIELD(Caption, "(sizeof)Caption", CaptionLength, TextLength, true),
    TAPE_FIELD(Caption, "Caption", Caption, Text, true),
    TAPE_FIELD(Channel, "Channel", Channel, Number, true),
    TAPE_FIELD(ReadOnly, "ReadOnly", ReadOnly, Number, true),
    TAPE_FIELD(Status, "Status", Status, Number, true),
    TAPE_FIELD(LastPlayed, "LastPlayed", LastPlayed, Number, true),
    TAPE_FIELD(Bookmark, "Bookmark", Bookmark, Number, true),
    TAPE_FIELD(Markvis, "Markvis", Markvis, Number, true),
    TAPE_FIELD(Delete, "Delete", Delete, Number, true),
    TAPE_FIELD(TapeName, "(sizeof)TapeName", TapeNameLength, TextLength, true),
    TAPE_FIELD(TapeName, "TapeName", TapeName, Text, true),
    TAPE_FIELD(PlayCounter, "PlayCounter", PlayCounter, Number, true),
    TAPE_FIELD(ReadCounter, "ReadCounter", ReadCounter, Number, true),
    TAPE_FIELD(LastPlayedDate, "LastPlayedDate", LastPlayedDate, Date, true),
    TAPE_FIELD(TapePassword, "(sizeof)TapePassword", TapePasswordLength, TextLength, true),
    TAPE_FIELD(TapePassword, "TapePassword", TapePassword, Text, true),
    TAPE_FIELD(FolderID, "FolderID", FolderID, Number, true),
    TAPE_FIELD(CabinetID, "CabinetID", CabinetID, Number, true),
    TAPE_FIELD(VideoCapsuleID, "VideoCapsuleID", VideoCapsuleID, Number, true),
    TAPE_FIELD(cStatus, "cStatus", cStatus, Char, true),
    TAPE_FIELD(AssignedTotalMovieSize, "assignedTotalMovieSize", AssignedTotalMovieSize, Number, true),
    TAPE_FIELD(AssignedTotalIndexInfoSize, "assignedTotalIndexInfoSize", AssignedTotalIndexInfoSize, Number,
               true),
    TAPE_FIELD(UID, "UID", UID, Text, true),
    TAPE_FIELD(GenreCode, "GenreCode", GenreCode, Number, true),
    TAPE_FIELD(SubgenreCode, "SubgenreCode", SubgenreCode, Number, true),
    TAPE_FIELD(TrailerID, "TapeID", TrailerID, Number, false),
};

// The two offsets bound the filler: it starts at Filler and ends where the trailer begins.
static const RecordLayout TapeLayout = {"VideoCapsule", sizeof(KavoTapeRecord),
                                        offsetof(KavoTapeRecord, Filler), offsetof(KavoTapeRecord, TrailerID),
                                        TapeFieldSpecs};

const RecordLayout &tapeRecordLayout() { return TapeLayout; }

// The trailer column repeats the tape's ID, and whatever the caller left in TrailerID is ignored:
// with TapeID 12 and TrailerID 0, both columns are written from 12. The change is made on a copy,
// so Fields stays as it was.
bool encodeTapeRecord(const TapeFields &Fields, KavoTapeRecord &Record) {
  TapeFields Copy = Fields;
  Copy.TrailerID = Fields.TapeID;
  return formatRecord(TapeLayout, &Copy, reinterpret_cast<char *>(&Record));
}

// The trailing ID lands in TrailerID, apart from TapeID, so both stored copies reach the caller.
// Line carries its own length and needs no terminator.
bool decodeTapeRecord(std::string_view Line, TapeFields &Fields) {
  return parseRecord(TapeLayout, Line, &Fields);
}

} // namespace vaultdb
