/*
 * Turns the lines of a server's reply into fields of the request they answer and of the session
 * state. netProcessReplyLine is the entry: it looks for the "." end line, skips the line if the
 * request has already failed, tries the lines common to every request, and then hands over to
 * parseCodeLine, which picks a parser by request code. Single values, tape details and the memo go
 * into the request or the objects it points to, while lists, login flag and function mask go into
 * NetReplyState. The lists are only appended to here, so emptying them before a new list request
 * is up to the caller, as is calling netFinishMemo after a memo reply.
 */
#include "vaultdb/network/reply_parser.h"

#include "common/netline/command_line.h"
#include "common/netline/line_scan.h"
#include "vaultdb/network/net_codes.h"

#include <algorithm>

// ---- Lines every reply may carry --------------------------------------------------

static bool isReadCode(uint32_t Code) { return Code == NET_RQ_READ_SSG || Code == NET_RQ_READ_SSX; }

// The lines with a meaning for every request; true when the line was one.
static bool commonLine(NetRequest &Request, NetReplyState &State, std::string_view Line) {
  uint32_t Number = 0;
  // The number goes into ServerError and not into Result, so a code reported by the server stays
  // apart from the codes this client assigns. Returning true keeps the line from the request's own
  // parser, which could take it for a bad reply or a list entry.
  if (netServerErrorLine(Line, Number)) {
    Request.ServerError = Number;
    return true;
  }
  if (Line == "parameter error") {
    Request.Result = NET_E_PARAMETER;
    // A server that refuses the large read size gets the small one from now
    // on; the small one is kept, anything else goes back to the large one.
    if (isReadCode(Request.Code)) {
      if (State.ReadBlockSize == NetReadBlockLarge)
        State.ReadBlockSize = NetReadBlockSmall;
      else if (State.ReadBlockSize != NetReadBlockSmall)
        State.ReadBlockSize = NetReadBlockLarge;
    }
    return true;
  }
  struct Fixed {
    std::string_view Text;
    uint32_t Code;
  };
  // Compared with the whole line, whatever the request. Because these refusals are caught here,
  // the refusal tables in parseCodeLine for creating a reservation or a tape need not hold the
  // overlap and same-name texts.
  static constexpr Fixed Texts[] = {
      {"Invalid handle value", NET_E_INVALID_HANDLE},
      {"data port not connected", NET_E_PORT_NOT_CONNECTED},
      {netreply::SameName, NET_E_SAME_NAME},
      {netreply::Overlapped, NET_E_RESERVE_OVERLAP},
  };
  for (const Fixed &F : Texts)
    if (Line == F.Text) {
      Request.Result = F.Code;
      return true;
    }
  return false;
}

// ---- Single-line replies --------------------------------------------------------------

// "Prefix%d" into Value.
static bool numberAfter(std::string_view Line, std::string_view Prefix, int32_t &Value) {
  // Text after the number is not looked at, so a line passes as soon as prefix and number fit.
  // "NewTapeID:12" with the prefix "NewTapeID:" gives 12.
  NetLineScan Scan(Line);
  return Scan.literal(Prefix) && Scan.number(Value);
}

struct RefusalText {
  std::string_view Text;
  uint32_t Code;
};

// Maps a line that was no success to the code of the refusal it equals, or to NET_E_BAD_REPLY. The
// match is exact, including odd spacing such as the double blank in NoDiskSpace, so tidying one of
// those texts would turn that refusal into a bad reply.
static uint32_t refusalOrBadReply(std::string_view Line, std::initializer_list<RefusalText> Refusals) {
  for (const RefusalText &R : Refusals)
    if (Line == R.Text)
      return R.Code;
  return NET_E_BAD_REPLY;
}

static uint32_t parseOpen(NetRequest &Request, std::string_view Line, std::string_view Prefix) {
  NetLineScan Scan(Line);
  int32_t Handle = 0, MoviePort = 0, IndexPort = 0;
  // All three numbers are read into locals first, so a line that breaks off after the handle
  // leaves the request's handle and ports as they were. "ReadOpen:7 5001 5002" gives handle 7,
  // movie port 5001 and index port 5002.
  if (!(Scan.literal(Prefix) && Scan.number(Handle) && Scan.number(MoviePort) && Scan.number(IndexPort)))
    return NET_E_BAD_REPLY;
  Request.Data.OpenHandle = uint32_t(Handle);
  Request.Data.MoviePort = uint32_t(MoviePort);
  Request.Data.IndexPort = uint32_t(IndexPort);
  return 0;
}

// "MovieData:%d %d" / "IndexData:%d %d": the handle must be the open one;
// other lines of these replies are ignored.
static uint32_t parseDataAnnounce(NetRequest &Request, std::string_view Line, std::string_view Prefix,
                                  std::string_view NoMore) {
  // The end-of-data line carries no handle, so it has to be recognised before the scan, which
  // would ignore it as a line of another form.
  if (Line == NoMore) {
    Request.Data.NoMore = true;
    return 0;
  }
  NetLineScan Scan(Line);
  int32_t Handle = 0, Count = 0;
  if (!(Scan.literal(Prefix) && Scan.number(Handle) && Scan.number(Count)))
    return 0;
  // Request.Data.OpenHandle must already hold the handle of the open tape when the reply is
  // parsed. The scanned value is signed and is cast so that both sides compare as the same 32
  // bits.
  if (uint32_t(Handle) != Request.Data.OpenHandle)
    return NET_E_OTHER_HANDLE;
  // Announcements add up over the reply: with handle 7 open, "MovieData:7 4096" followed by
  // "MovieData:7 1024" leaves 5120 more in Announced. A zero or negative count is skipped, since
  // casting a negative one to uint64_t would add a huge number.
  if (Count > 0)
    Request.Data.Announced += uint64_t(Count);
  return 0;
}

// Succeeds when the line names the handle that is open. A line of another form is a bad reply,
// unlike in parseDataAnnounce, where it is passed over.
static uint32_t parseSeek(NetRequest &Request, std::string_view Line) {
  int32_t Handle = 0;
  if (!numberAfter(Line, "SeekEnd:", Handle))
    return NET_E_BAD_REPLY;
  return uint32_t(Handle) == Request.Data.OpenHandle ? 0u : uint32_t(NET_E_OTHER_HANDLE);
}

// ---- List replies: every line that reaches them adds an entry -------------------------

static void parseTapeListLine(NetReplyState &State, std::string_view Line) {
  NetTapeListEntry Entry;
  NetLineScan Scan(Line);
  std::string_view Name;
  // The && chain stops at the first part that does not fit, and its overall result is dropped on
  // purpose: the entry is added anyway, with the fields read so far and an empty name.
  // "tape-list:12 3" thus still yields an entry with TapeID 12 and TapelibID 3.
  Scan.literal("tape-list:") && Scan.number(Entry.TapeID) && Scan.blanks() &&
      Scan.number(Entry.TapelibID) && Scan.blanks() && Scan.character(Entry.Mark) && Scan.blanks() &&
      Scan.literal("N=") && Scan.rest(Name);
  Entry.Name = netCutText(Name, NetTapeListNameMax);
  State.TapeList.push_back(std::move(Entry));
}

static void parseLibListLine(NetReplyState &State, std::string_view Line) {
  NetLibListEntry Entry;
  NetLineScan Scan(Line);
  std::string_view Name;
  // As with the tape list, a line that fits only in part still becomes an entry. The TapelibID and
  // name stored here are what parseLibInfoLine later searches for a library's name.
  Scan.literal("lib-list:") && Scan.number(Entry.TapelibID) && Scan.blanks() && Scan.literal("N=") &&
      Scan.rest(Name);
  Entry.Name = netCutText(Name, NetListNameMax);
  State.LibList.push_back(std::move(Entry));
}

static void parseReserveListLine(NetReplyState &State, std::string_view Line) {
  NetReserveListEntry Entry;
  NetLineScan Scan(Line);
  std::string_view Name;
  // The two dates are read in place, each between its marker and the next blank, so a start that
  // does not scan also leaves the end and the name unread.
  Scan.literal("reserve-list:") && Scan.number(Entry.ReserveID) && Scan.number(Entry.TapeID) &&
      Scan.blanks() && Scan.literal("S=") && Scan.date(Entry.Start, false) && Scan.blanks() &&
      Scan.literal("E=") && Scan.date(Entry.End, false) && Scan.blanks() && Scan.literal("N=") &&
      Scan.rest(Name);
  Entry.Name = netCutText(Name, NetListNameMax);
  State.ReserveList.push_back(std::move(Entry));
}

// ---- Key lines of GetTapeInfo ---------------------------------------------------------

namespace {
// Selects how applyTapeKey reads the rest of the line after the key. A new kind needs its own case
// there, since the switch otherwise falls out to false and the key never matches.
enum class KeyKind { Int32, Int64, Text, Date, SourceWithCaption, SourceOnly, CStatus, Ignored };
// One table row: a key and the NetTapeDetails member it fills. Just the member pointer belonging
// to Kind is set and the others stay null, so applyTapeKey may dereference no pointer but that
// one. Max is the length limit for Text rows.
struct TapeKey {
  std::string_view Key;
  KeyKind Kind;
  int32_t NetTapeDetails::*Int32 = nullptr;
  int64_t NetTapeDetails::*Int64 = nullptr;
  std::string NetTapeDetails::*Text = nullptr;
  KavoDateParts NetTapeDetails::*Date = nullptr;
  size_t Max = 0;
};
} // namespace

// These helpers fill TapeKey by position, so each kind gets its matching pointer. Reordering the
// members of TapeKey means changing the nullptr padding here as well.
static TapeKey int32Key(std::string_view Key, int32_t NetTapeDetails::*M) { return {Key, KeyKind::Int32, M}; }
static TapeKey int64Key(std::string_view Key, int64_t NetTapeDetails::*M) {
  return {Key, KeyKind::Int64, nullptr, M};
}
static TapeKey textKey(std::string_view Key, std::string NetTapeDetails::*M, size_t Max) {
  return {Key, KeyKind::Text, nullptr, nullptr, M, nullptr, Max};
}
static TapeKey dateKey(std::string_view Key, KavoDateParts NetTapeDetails::*M) {
  return {Key, KeyKind::Date, nullptr, nullptr, nullptr, M};
}
static TapeKey kindKey(std::string_view Key, KeyKind Kind) { return {Key, Kind}; }

// Tried in this order; the first key whose form the line has is used.
static const TapeKey TapeKeys[] = {
    int32Key("ID:", &NetTapeDetails::ID),
    textKey("Name:", &NetTapeDetails::Name, NetNameMax),
    dateKey("RecordDate:", &NetTapeDetails::RecordDate),
    textKey("Creator:", &NetTapeDetails::Creator, NetCreatorMax),
    int64Key("MovieSize:", &NetTapeDetails::MovieSize),
    int32Key("Type:", &NetTapeDetails::Type),
    int32Key("libID:", &NetTapeDetails::TapelibID),
    int64Key("IndexInfoSize:", &NetTapeDetails::IndexInfoSize),
    int32Key("Length:", &NetTapeDetails::Length),
    int32Key("Quality:", &NetTapeDetails::Quality),
    kindKey("Source:", KeyKind::SourceWithCaption),
    kindKey("Source:", KeyKind::SourceOnly),
    int64Key("assignedTotalMovieSize:", &NetTapeDetails::AssignedTotalMovieSize),
    int64Key("assignedTotalIndexInfoSize:", &NetTapeDetails::AssignedTotalIndexInfoSize),
    kindKey("BestIndex", KeyKind::Ignored),
    kindKey("ListTapeFileName:", KeyKind::Ignored),
    dateKey("DeleteDate:", &NetTapeDetails::DeleteDate),
    dateKey("LastModifiedDate:", &NetTapeDetails::LastModifiedDate),
    int32Key("ReadLockClients:", &NetTapeDetails::ReadLockClients),
    int32Key("IsNeverRead:", &NetTapeDetails::IsNeverRead),
    int32Key("WriteProtected:", &NetTapeDetails::WriteProtected),
    int32Key("Status:", &NetTapeDetails::Status),
    int32Key("LastPlayedPoint:", &NetTapeDetails::LastPlayedPoint),
    int32Key("Bookmark:", &NetTapeDetails::Bookmark),
    int32Key("Markvis:", &NetTapeDetails::Markvis),
    int32Key("IsDeleteAfterPlayed:", &NetTapeDetails::IsDeleteAfterPlayed),
    int32Key("PlayCounter:", &NetTapeDetails::PlayCounter),
    int32Key("ReadCounter:", &NetTapeDetails::ReadCounter),
    int32Key("NormalTapeIDListCounter:", &NetTapeDetails::NormalTapeIDListCounter),
    kindKey("NormalTapeIDList:", KeyKind::Ignored),
    int32Key("ListTapeIDListCounter:", &NetTapeDetails::ListTapeIDListCounter),
    kindKey("ListTapeIDList:", KeyKind::Ignored),
    kindKey("cStatus:", KeyKind::CStatus),
    dateKey("LastPlayedDate:", &NetTapeDetails::LastPlayedDate),
    textKey("Password:", &NetTapeDetails::Password, NetPasswordMax),
};

// Applies the line when it has Key's form; false when it does not.
static bool applyTapeKey(const TapeKey &K, NetTapeDetails &Tape, std::string_view Line) {
  // Each key tries the line with a fresh scanner, because a matched literal moves the scanner on.
  // Returning false lets parseTapeInfoLine go on to the next key; true ends the search for this
  // line.
  NetLineScan Scan(Line);
  if (!Scan.literal(K.Key))
    return false;
  std::string_view Text;
  switch (K.Kind) {
  case KeyKind::Int32: {
    int32_t V = 0;
    if (!Scan.number(V))
      return false;
    Tape.*K.Int32 = V;
    return true;
  }
  case KeyKind::Int64: {
    int64_t V = 0;
    if (!Scan.number64(V))
      return false;
    Tape.*K.Int64 = V;
    return true;
  }
  case KeyKind::Text:
    if (!Scan.rest(Text))
      return false;
    // Two limits apply in turn: the raw text is first held to NetScanTextMax characters, then cut
    // to the field's own maximum.
    Tape.*K.Text = netCutText(Text.substr(0, NetScanTextMax), K.Max);
    return true;
  case KeyKind::Date: {
    KavoDateParts D{};
    if (!Scan.rest(Text))
      return false;
    // The key matched; a value that is no date leaves the field as it was.
    NetLineScan DateScan(Text);
    if (DateScan.date(D, true))
      Tape.*K.Date = D;
    return true;
  }
  case KeyKind::SourceWithCaption: {
    int32_t Channel = 0;
    // Needs channel, blank and caption. A line with a channel alone fails here without touching
    // the tape and is taken by the SourceOnly row, which therefore has to follow this one in the
    // table.
    if (!(Scan.number(Channel) && Scan.blanks() && Scan.rest(Text)))
      return false;
    Tape.SourceChannel = Channel;
    Tape.SourceCaption = netCutText(Text.substr(0, NetScanTextMax), NetNameMax);
    return true;
  }
  case KeyKind::SourceOnly: {
    int32_t Channel = 0;
    if (!Scan.number(Channel))
      return false;
    Tape.SourceChannel = Channel;
    // Clears a caption left from earlier use of the same details object, so the channel is not
    // paired with an old text.
    Tape.SourceCaption.clear();
    return true;
  }
  case KeyKind::CStatus:
    if (!Scan.rest(Text))
      return false;
    Tape.cStatus = Text.front();
    return true;
  case KeyKind::Ignored:
    return true;
  }
  return false;
}

static void parseTapeInfoLine(NetRequest &Request, std::string_view Line) {
  if (!Request.OutTape)
    return;
  // A line that no key accepts is dropped without an error, so unknown keys do not make the
  // request fail.
  for (const TapeKey &K : TapeKeys)
    if (applyTapeKey(K, *Request.OutTape, Line))
      return;
}

static void parseMemoLine(NetRequest &Request, std::string_view Line) {
  if (!Request.OutTape)
    return;
  std::string &Memo = Request.OutTape->Memo;
  // Puts back the line break that was taken off when the reply was split. The lines "A", "" and
  // "B" build "A\r\n\r\nB\r\n", and netFinishMemo then removes the last break. The size is checked
  // after each line, so the memo stays bounded however long the reply is.
  Memo.append(Line);
  Memo += "\r\n";
  if (Memo.size() > NetMemoMax)
    Memo = netCutText(Memo, NetMemoMax);
}

void netFinishMemo(std::string &Memo) {
  // The two characters are tested separately because a memo cut at its maximum may end in the
  // middle of a line break or in plain text. Only one break goes, so blank lines at the end of the
  // memo survive.
  if (!Memo.empty() && Memo.back() == '\n')
    Memo.pop_back();
  if (!Memo.empty() && Memo.back() == '\r')
    Memo.pop_back();
}

static void parseLibInfoLine(NetRequest &Request, const NetReplyState &State, std::string_view Line) {
  if (!Request.OutLib)
    return;
  NetLibDetails &Lib = *Request.OutLib;
  NetLineScan Scan(Line);
  int32_t Value = 0;
  std::string_view Text;
  if (numberAfter(Line, "libID:", Value)) {
    Lib.TapelibID = Value;
    // The reply gives just the ID here, so the name comes from the session's library list. Without
    // an earlier list reply holding this ID, Lib.Name keeps its value.
    auto It = std::find_if(State.LibList.begin(), State.LibList.end(),
                           [Value](const NetLibListEntry &E) { return E.TapelibID == Value; });
    if (It != State.LibList.end())
      Lib.Name = netCutText(It->Name, NetNameMax);
    return;
  }
  struct DateKey {
    std::string_view Key;
    KavoDateParts NetLibDetails::*Field;
  };
  static const DateKey Dates[] = {{"CreateDate:", &NetLibDetails::CreateDate},
                                  {"LastModifiedDate:", &NetLibDetails::LastModifiedDate}};
  for (const DateKey &D : Dates) {
    NetLineScan DateScan(Line);
    KavoDateParts Parts{};
    // A date that does not scan leaves the field alone; the line then falls through to the checks
    // below, which do not match it either.
    if (DateScan.literal(D.Key) && DateScan.date(Parts, true)) {
      Lib.*D.Field = Parts;
      return;
    }
  }
  if (numberAfter(Line, "libIsSystemTapelib:", Value)) {
    Lib.IsSystemTapelib = Value;
    return;
  }
  // Scan still stands at the start of the line, since the attempts above used scanners of their
  // own.
  if (Scan.literal("KeyCode:") && Scan.rest(Text))
    Lib.KeyCode = netCutText(Text.substr(0, NetScanTextMax), NetKeyCodeMax);
}

// ---- One line of a reply ---------------------------------------------------------------

// The parser of the request's code; a non-zero return becomes its result.
static uint32_t parseCodeLine(NetRequest &Request, NetReplyState &State, std::string_view Line) {
  // Runs once per line, so for requests with a fixed answer each line that gets here must have the
  // expected form, while list, info and memo requests accept whatever comes.
  int32_t Value = 0;
  switch (Request.Code) {
  case NET_RQ_LOGIN:
    if (Line == "Initialize OK") {
      State.LoggedIn = true;
      return 0;
    }
    return Line == "Initialize failed" ? NET_E_LOGIN_FAILED : NET_E_BAD_REPLY;
  case NET_RQ_GET_FUNCTION:
    if (!numberAfter(Line, "Function: ", Value))
      return NET_E_BAD_REPLY;
    State.FunctionMask = uint32_t(Value);
    return 0;
  case NET_RQ_CREATE_TAPE:
  case NET_RQ_CREATE_TAPE2:
    if (!numberAfter(Line, "NewTapeID:", Request.OutValue))
      return NET_E_BAD_REPLY;
    return 0;
  case NET_RQ_DELETE_TAPE:
    if (numberAfter(Line, "Deleted:", Request.OutValue))
      return 0;
    return refusalOrBadReply(Line, {{netreply::RecordingComing, NET_E_DELETE_STARTING},
                                    {netreply::CannotDelete, NET_E_DELETE_REFUSED}});
  case NET_RQ_GET_TAPE_LIST:
    parseTapeListLine(State, Line);
    return 0;
  case NET_RQ_GET_TAPE_INFO:
    parseTapeInfoLine(Request, Line);
    return 0;
  case NET_RQ_GET_LIB_LIST:
    parseLibListLine(State, Line);
    return 0;
  case NET_RQ_GET_LIB_INFO:
    parseLibInfoLine(Request, State, Line);
    return 0;
  case NET_RQ_CREATE_RESERVE:
    if (numberAfter(Line, "reserveID:", Request.OutReserveID))
      return 0;
    return refusalOrBadReply(Line, {{netreply::NoDiskSpace, NET_E_RESERVE_NO_SPACE},
                                    {netreply::NearStart, NET_E_RESERVE_TOO_NEAR},
                                    {netreply::StartPassed, NET_E_RESERVE_PASSED}});
  case NET_RQ_GET_RESERVE_LIST:
    parseReserveListLine(State, Line);
    return 0;
  case NET_RQ_SET_TAPE_NAME: {
    NetLineScan Scan(Line);
    std::string_view Name;
    // The name reported by the server is handed back if the caller gave a place for it. Other
    // lines are no error for this request.
    if (Request.OutText && Scan.literal("new tape name:") && Scan.rest(Name))
      *Request.OutText = netCutText(Name.substr(0, NetScanTextMax), NetNameMax);
    return 0;
  }
  case NET_RQ_GET_MEMO:
    parseMemoLine(Request, Line);
    return 0;
  case NET_RQ_SET_MEMO:
  case NET_RQ_SET_CHANNEL_CAPTION:
  case NET_RQ_SET_RECORD_DATE:
    return Line == "OK" ? 0u : uint32_t(NET_E_BAD_REPLY);
  case NET_RQ_READ_OPEN:
    return parseOpen(Request, Line, "ReadOpen:");
  case NET_RQ_WRITE_OPEN:
    return parseOpen(Request, Line, "WriteOpen:");
  case NET_RQ_CLOSE_TAPE:
    return Line == "Tape closed" ? 0u : uint32_t(NET_E_BAD_REPLY);
  case NET_RQ_READ_SSG:
    return parseDataAnnounce(Request, Line, "MovieData:", "NoMoreData:");
  case NET_RQ_READ_SSX:
    return parseDataAnnounce(Request, Line, "IndexData:", "NoMoreIndex:");
  case NET_RQ_SEEK_SSG:
  case NET_RQ_SEEK_SSX:
    return parseSeek(Request, Line);
  case NET_RQ_WRITE_CLOSE:
    // The plain close is the one success; a tape the server closed and deleted, or whose size did
    // not match, comes back as a code of its own.
    if (Line == "Tape closed")
      return 0;
    return refusalOrBadReply(Line, {{"Closed and Delete", NET_E_CLOSED_AND_DELETED},
                                    {"unmatch size", NET_E_UNMATCH_SIZE}});
  default:
    return NET_E_UNKNOWN_CODE;
  }
}

NetLineOutcome netProcessReplyLine(NetRequest &Request, NetReplyState &State, std::string_view Line) {
  // Tested before the status, so that a request that has already failed still sees the end of its
  // reply and the next reply starts at its own first line.
  if (Line == ".")
    return NetLineOutcome::End;
  if (Request.status() != 0)
    return NetLineOutcome::Continue;
  if (commonLine(Request, State, Line))
    return NetLineOutcome::Continue;
  if (uint32_t Result = parseCodeLine(Request, State, Line))
    Request.Result = Result;
  return NetLineOutcome::Continue;
}

bool netParseDiscoveryAnswer(std::string_view Datagram, std::string &Name) {
  // The prefix itself is not compared: what follows it and its blank is the name.
  size_t Skip = NetDiscoveryAnswerPrefix.size() + 1;
  // At least one character must follow the prefix and its blank, which also keeps substr within
  // the datagram. On this early return Name is left unchanged.
  if (Datagram.size() <= Skip)
    return false;
  Name = netCutText(Datagram.substr(Skip), 255);
  return !Name.empty();
}
