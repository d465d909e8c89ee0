// The verb table: offering order, names and usage lines of every verb.
#include "tvserver/verbs.h"

namespace tvserver {
namespace {

// Order matters: dispatch compares only as many characters as the name has and stops at the first
// match, so a name that begins another must come after it. CreateTape2 stands before CreateTape,
// ChatActive before Chat. Were CreateTape first, "CreateTape2 1 5" would reach verbCreateTape with
// "2 1 5" as its arguments. The comparison is case-sensitive, and a handler gets the rest of the
// line with its leading space. Each usage text is itself a printf format whose one argument is the
// name, so it holds a single %s and a literal percent sign would have to be doubled.
constexpr Verb Verbs[] = {
    {"CreateTape2", "%s <Quality(0,1or2)> <Cabinet ID> [N=<video capsule name>]", verbCreateTape2},
    {"CreateTape", "%s <Quality(0,1or2)> [N=<video capsule name>]", verbCreateTape},
    {"SetChannelCaption", "%s <tape ID> CH=<channel caption string>", verbSetChannelCaption},
    {"SetRecordDate", "%s <tape ID> yyyy/mm/dd HH:MM:SS", verbSetRecordDate},
    {"CreateReserve2",
     "%s <tape ID> S=yyyy/mm/dd,hh:mm:ss E=yyyy/mm/dd,hh:mm:ss RP=999 CH=<No.>,<caption>",
     verbCreateReserve2},
    {"CreateReserve",
     "%s <tape ID> S=yyyy/mm/dd,hh:mm:ss E=yyyy/mm/dd,hh:mm:ss CH=<No.>,<caption>",
     verbCreateReserve},
    {"DeleteTape", "%s <tape ID> [<0=movie only>]", verbDeleteTape},
    {"FirstTape", "%s", verbFirstTape},
    {"NextTape", "%s", verbNextTape},
    {"FirstLib", "%s", verbFirstLib},
    {"NextLib", "%s", verbNextLib},
    {"GetLibList", "%s", verbGetLibList},
    {"GetTapeList2", "%s [libID]", verbGetTapeList2},
    {"GetTapeList", "%s [0 or 1(1=expect error,reserve,list and index only)]", verbGetTapeList},
    {"GetReserveList", "%s", verbGetReserveList},
    {"GetCReserveList", "%s", verbGetCReserveList},
    {"GetTapeInfo", "%s <tape ID>", verbGetTapeInfo},
    {"GetLibInfo", "%s <cabinet ID>", verbGetLibInfo},
    {"GetChannel", "%s", verbGetChannel},
    {"GetMemo", "%s <tape ID> ", verbGetMemo},
    {"SetTapeName", "%s <tape ID> N=<new tape name>", verbSetTapeName},
    {"SetMemo", "%s <tape ID> M=<Memo string>", verbSetMemo},
    {"GetMovieSize", "%s <tapeID>", verbGetMovieSize},
    {"GetIndexSize", "%s <tapeID>", verbGetIndexSize},
    {"GetMediaInfo", "%s", verbGetMediaInfo},
    {"ReadOpenTape", "%s <tape ID>", verbReadOpenTape},
    {"WriteOpenTape", "%s <tape ID>", verbWriteOpenTape},
    {"CloseTape", "%s <open handle>", verbCloseTape},
    {"WriteCloseTape", "%s <open handle> <trans size>", verbWriteCloseTape},
    {"ReadSSG", "%s <open handle> <read bytes(<=64KB)>", verbReadSSG},
    {"ReadHeadTailSSG", "%s <handle> <size(<=512KBytes)", verbReadHeadTailSSG},
    {"SeekSSG", "%s <open handle> <0,1 or 2> <offset>", verbSeekSSG},
    {"ReadSSX", "%s <open handle> <read bytes(<=64KB)>", verbReadSSX},
    {"SeekSSX", "%s <open handle> <0,1 or 2> <offset>", verbSeekSSX},
    {"PauseSSG", "%s <open handle>", verbPauseSSG},
    {"ResumeSSG", "%s <open handle>", verbResumeSSG},
    {"GetNimbelVersion", "%s", verbGetNimbelVersion},
    {"ChatActive", "%s", verbChatActive},
    {"Chat", "%s <message strings>", verbChat},
    {"GetNimbelInstaller", "%s", verbGetNimbelInstaller},
    {"GetFunction", "%s", verbGetFunction},
    {"GetServerDate", "%s", verbGetServerDate},
    {"QueryInput", "%s", verbQueryInput},
    {"QueryRecSpec", "%s", verbQueryRecSpec},
    {"SelectInput", "%s <input(1,2,4,8)>", verbSelectInput},
    {"CGetNumIndex", "%s <open handle>", verbCGetNumIndex},
    {"CSetThumbnailPalette", "%s <rrggbb> ...", verbCSetThumbnailPalette},
    {"CGetIndex", "%s <open handle> <index No.> <num>", verbCGetIndex},
    {"SetExpireDate", "%s <tapeID> <days>", verbSetExpireDate},
    {"SetSaftyTab", "%s <tapeID> {0|1}", verbSetSaftyTab},
    {"GetInputCaption", "%s <Input No.>", verbGetInputCaption},
    {"CGetNearlyIndex", "%s <open handle> <byte offset>", verbCGetNearlyIndex},
    {"GetCTapeList", "%s <lib ID> <sort mode> <start> <num>", verbGetCTapeList},
    {"GetCFunction", "%s", verbGetCFunction},
};
// Adding or removing a row stops the build until this number is changed too. Only the count is
// checked: a row put in the wrong place still compiles, so the order has to be checked by eye.
static_assert(std::size(Verbs) == 54);

} // namespace

// The span points into the constant array, which lives as long as the program, so callers may keep
// it without copying. Help lists the verbs in this same order.
std::span<const Verb> verbTable() { return Verbs; }

} // namespace tvserver
