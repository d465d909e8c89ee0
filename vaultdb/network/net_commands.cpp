/*
 * Turns each server operation into a request that is posted to the session's command channel and
 * waited for. A function checks its arguments, lets netline build the command line, posts it with
 * a NetRequest on its own stack, and reads the answer from that request or from the reply state
 * kept in the command connection. That shared state holds the login flag, the feature mask and the
 * last lists, so a session has to be connected, logged in and asked for its features before the
 * commands that test the mask. NetBrowse alone works on the separate browse session, with
 * datagrams.
 */
#include "vaultdb/network/net_commands.h"

#include "common/netline/command_line.h"
#include "vaultdb/network/net_codes.h"
#include "common/secret_digest.h"

#include <algorithm>

// Silence limits of the commands, in milliseconds.
static constexpr DWORD CommandLimit = 5000;
static constexpr DWORD TapeListLimit = 180000;
static constexpr DWORD ListLimit = 60000;

// The request's status when it has one, else the result of posting it.
static DWORD statusOf(const NetRequest &Request, DWORD Posted) {
  // The status wins because it says more than the general code of the post; Posted only counts
  // when the server and the parser had nothing to report.
  return Request.status() ? Request.status() : Posted;
}

// Posts a command line on the session's command channel.
static DWORD command(CNetSession *Session, DWORD Code, NetRequest &Request, const std::string &Line,
                     DWORD Limit = CommandLimit) {
  // PostNetRequest runs before statusOf is entered, and the request is passed by reference, so the
  // status read is the one the reply left behind.
  return statusOf(Request, PostNetRequest(Session, 1, Code, &Request, Limit, Line));
}

// Gives null both without a session and without a command connection; callers answer either with
// NET_E_NO_SESSION. The state is a member of the connection, so the pointer must not outlive the
// session.
static NetReplyState *stateOf(CNetSession *Session) {
  CNetCommandConnection *C = Session ? Session->Command() : nullptr;
  return C ? &C->m_State : nullptr;
}

// Connects, logs in and fetches the feature mask, in that order, and stops at the first failure.
// *Session is written only when all three succeeded; otherwise the new session is disposed of here
// and the caller's pointer keeps its old value.
DWORD NetOpenSession(LPCSTR Host, LPCSTR Password, CNetSession **Session) {
  if (!Host || !Password || !Session)
    return NET_E_MISSING_ARGUMENT;
  auto *New = new (std::nothrow) CNetSession(false);
  if (!New)
    return NET_E_SESSION_CREATE;
  // Nothing has been posted yet at this point, so a plain delete is enough; later failures go
  // through NetCloseSession.
  if (DWORD Failure = New->StartResult()) {
    delete New;
    return Failure;
  }
  NetRequest Connect;
  // For a connect request the line argument carries the host name, not a command.
  DWORD Result = statusOf(Connect, PostNetRequest(New, 1, NET_RQ_CONNECT, &Connect, CommandLimit, Host));
  if (!Result)
    Result = NetLogin(New, Password);
  if (!Result)
    Result = NetGetFunction(New);
  if (Result) {
    NetCloseSession(New);
    return Result;
  }
  *Session = New;
  return 0;
}

DWORD NetLogin(CNetSession *Session, LPCSTR Password) {
  NetReplyState *State = stateOf(Session);
  if (!State)
    return NET_E_NO_SESSION;
  // The checks come before the token is computed, so a second login on the same connection sends
  // nothing.
  if (!Password)
    return NET_E_MISSING_ARGUMENT;
  if (State->LoggedIn)
    return NET_E_ALREADY_LOGGED_IN;
  // The server checks the token against the address it sees us at, which is
  // the local end of this connection.
  sockaddr_in Local{};
  int Length = sizeof(Local);
  uint32_t Address = 0;
  if (Session->Command()->GetSockName(reinterpret_cast<SOCKADDR *>(&Local), &Length))
    Address = ntohl(Local.sin_addr.s_addr);
  std::string Token = tavisk::computeLoginToken(tavisk::deriveServerKey(Password), Address);
  NetRequest Request;
  if (DWORD Result = command(Session, NET_RQ_LOGIN, Request, netline::login(Token)))
    return Result;
  // A request that ended without an error is not yet a login. The flag in the shared state is read
  // again after the reply, and only that decides.
  return State->LoggedIn ? 0u : uint32_t(NET_E_NOT_LOGGED_IN);
}

DWORD NetGetFunction(CNetSession *Session) {
  if (!Session)
    return NET_E_NO_SESSION;
  NetRequest Request;
  return command(Session, NET_RQ_GET_FUNCTION, Request, netline::getFunction());
}

// Sends nothing: it reads the mask an earlier NetGetFunction left in the state. A mask of 0x280
// gives 1, a mask of 0x80 gives 0.
DWORD NetGetListFunction(CNetSession *Session, DWORD *Flag) {
  NetReplyState *State = stateOf(Session);
  if (!State)
    return NET_E_NO_SESSION;
  if (!Flag)
    return NET_E_MISSING_ARGUMENT;
  *Flag = (State->FunctionMask & NetFunctionList) ? 1 : 0;
  return 0;
}

// Posts three requests in a row: open the datagram socket, send the question, close the socket.
// Opening empties the answer list, so names from the previous browse disappear even if this one
// fails later.
DWORD NetBrowse(const std::vector<std::string> **Names) {
  CNetSession *Session = netBrowseSession();
  if (!Session)
    return NET_E_BROWSE_NOT_STARTED;
  if (!Names)
    return NET_E_MISSING_ARGUMENT;
  NetRequest Open;
  if (DWORD Result = statusOf(Open, PostNetRequest(Session, 1, NET_RQ_OPEN_DATAGRAM, &Open, 5000, {})))
    return Result;
  NetRequest Ask;
  DWORD Result = statusOf(Ask, PostNetRequest(Session, 1, NET_RQ_BROWSE, &Ask, 500,
                                              std::string(NetDiscoveryQuestion)));
  NetRequest Close;
  // Posted even when the question failed, so the socket does not stay open in the browse session.
  // Its own result is dropped; the caller gets that of the question.
  PostNetRequest(Session, 1, NET_RQ_CLOSE_DATAGRAM, &Close, 5000, {});
  if (Result)
    return Result;
  *Names = &Session->Command()->m_Answers;
  return 0;
}

DWORD NetCreateTape(CNetSession *Session, LPCSTR Name, int32_t Quality, int32_t TapelibID,
                    int32_t *TapeID) {
  NetReplyState *State = stateOf(Session);
  if (!State)
    return NET_E_NO_SESSION;
  if (!Name)
    return NET_E_MISSING_ARGUMENT;
  if (DWORD Refused = netCheckLineText(Name))
    return Refused;
  // The feature bit picks the command: only the extended form carries the cabinet number, the
  // plain one has no place for it.
  const bool Extended = State->FunctionMask & NetFunctionExtended;
  NetRequest Request;
  DWORD Result = Extended ? command(Session, NET_RQ_CREATE_TAPE2, Request,
                                    netline::createTape2(Quality, TapelibID, Name))
                          : command(Session, NET_RQ_CREATE_TAPE, Request, netline::createTape(Quality, Name));
  if (Result)
    return Result;
  // Stored before the warning is chosen, because the tape exists in either case. With TapelibID 3
  // and no extended feature the caller gets a valid ID together with NET_W_DEFAULT_CABINET; with
  // TapelibID 1 the result is 0. A non-zero result therefore does not always mean that no tape was
  // made.
  if (TapeID)
    *TapeID = Request.OutValue;
  // An older server puts every new tape into its default cabinet.
  return !Extended && TapelibID != 1 ? uint32_t(NET_W_DEFAULT_CABINET) : 0u;
}

static DWORD deleteTape(CNetSession *Session, int32_t TapeID, bool MovieOnly) {
  if (!Session)
    return NET_E_NO_SESSION;
  NetRequest Request;
  if (DWORD Result = command(Session, NET_RQ_DELETE_TAPE, Request, netline::deleteTape(TapeID, MovieOnly)))
    return Result;
  // The reply names the tape that was deleted, and it must be the one asked for: asked for 12 and
  // answered 13 gives NET_E_DELETED_OTHER, after the deletion.
  return Request.OutValue == TapeID ? 0u : uint32_t(NET_E_DELETED_OTHER);
}

DWORD NetDeleteTape(CNetSession *Session, int32_t TapeID) { return deleteTape(Session, TapeID, false); }
DWORD NetDeleteMovieData(CNetSession *Session, int32_t TapeID) { return deleteTape(Session, TapeID, true); }

// The vector handed out belongs to the session state. It changes with the next tape list request
// and is emptied when the command connection is reset, so callers must copy what they want to
// keep. List may be null when only the refresh is wanted.
DWORD NetGetTapeList(CNetSession *Session, const std::vector<NetTapeListEntry> **List, int32_t Mode) {
  NetReplyState *State = stateOf(Session);
  if (!State)
    return NET_E_NO_SESSION;
  // Emptied before the request, so the earlier list is gone even if this request fails; *List is
  // then left as it was.
  State->TapeList.clear();
  NetRequest Request;
  if (DWORD Result = command(Session, NET_RQ_GET_TAPE_LIST, Request, netline::getTapeList(Mode), TapeListLimit))
    return Result;
  if (List)
    *List = &State->TapeList;
  return 0;
}

DWORD NetGetLibList(CNetSession *Session, const std::vector<NetLibListEntry> **List) {
  NetReplyState *State = stateOf(Session);
  if (!State)
    return NET_E_NO_SESSION;
  State->LibList.clear();
  NetRequest Request;
  if (DWORD Result = command(Session, NET_RQ_GET_LIB_LIST, Request, netline::getLibList(), ListLimit))
    return Result;
  if (List)
    *List = &State->LibList;
  return 0;
}

DWORD NetGetReserveList(CNetSession *Session, const std::vector<NetReserveListEntry> **List) {
  NetReplyState *State = stateOf(Session);
  if (!State)
    return NET_E_NO_SESSION;
  // NetGetReserve searches this same vector, so a failed reload also takes away the entries it
  // could have found before.
  State->ReserveList.clear();
  NetRequest Request;
  if (DWORD Result = command(Session, NET_RQ_GET_RESERVE_LIST, Request, netline::getReserveList(), ListLimit))
    return Result;
  if (List)
    *List = &State->ReserveList;
  return 0;
}

// Empties the session's own vector and leaves the object in place, so the pointer stays valid but
// shows no entries. The cast is allowed because the lists handed out are non-const members of the
// reply state. A null list counts as success.
template <class Entry> static DWORD freeList(CNetSession *Session, const std::vector<Entry> *List) {
  if (!Session)
    return NET_E_NO_SESSION;
  if (List)
    const_cast<std::vector<Entry> *>(List)->clear();
  return 0;
}
DWORD NetFreeList(CNetSession *Session, const std::vector<NetTapeListEntry> *List) { return freeList(Session, List); }
DWORD NetFreeList(CNetSession *Session, const std::vector<NetLibListEntry> *List) { return freeList(Session, List); }
DWORD NetFreeList(CNetSession *Session, const std::vector<NetReserveListEntry> *List) { return freeList(Session, List); }

DWORD NetGetReserve(CNetSession *Session, int32_t ReserveID, NetReserveRecord *Record, BOOL Reload) {
  NetReplyState *State = stateOf(Session);
  if (!State)
    return NET_E_NO_SESSION;
  if (!Record)
    return NET_E_MISSING_ARGUMENT;
  // Without Reload the search uses whatever the last reservation list request left; if there was
  // none, the list is empty and no ID is found.
  if (Reload)
    if (DWORD Result = NetGetReserveList(Session, nullptr))
      return Result;
  auto It = std::find_if(State->ReserveList.begin(), State->ReserveList.end(),
                         [ReserveID](const NetReserveListEntry &E) { return E.ReserveID == ReserveID; });
  if (It == State->ReserveList.end())
    return 65535;
  Record->ReserveID = It->ReserveID;
  Record->CreateDate = KavoDateParts{};
  Record->StartDate = It->Start;
  Record->EndDate = It->End;
  Record->TapeID = It->TapeID;
  // These fields are not taken from the list entry. They get fixed values so that a record used
  // for an earlier call keeps no old contents.
  Record->ReserveType = Record->DayField = Record->IsAreaGotten = Record->Status = 0;
  Record->IsAvailable = 1;
  Record->StartMargin = Record->EndMargin = 0;
  return 0;
}

DWORD NetGetTapeInfo(CNetSession *Session, int32_t TapeID, NetTapeDetails *Tape) {
  if (!Session)
    return NET_E_NO_SESSION;
  if (!Tape)
    return NET_E_MISSING_ARGUMENT;
  NetRequest Request;
  // The request points at the caller's structure, so it has to stay alive until the command
  // returns.
  Request.OutTape = Tape;
  return command(Session, NET_RQ_GET_TAPE_INFO, Request, netline::getTapeInfo(TapeID));
}

// Two commands in sequence: the tape's details first, then the memo text into the same structure.
// If the first fails, the memo is not requested.
DWORD NetGetMemo(CNetSession *Session, int32_t TapeID, NetTapeDetails *Tape) {
  if (DWORD Result = NetGetTapeInfo(Session, TapeID, Tape))
    return Result;
  Tape->Memo.clear();
  NetRequest Request;
  Request.OutTape = Tape;
  DWORD Result = command(Session, NET_RQ_GET_MEMO, Request, netline::getMemo(TapeID));
  // Runs after the memo command whether or not it succeeded, on the text received so far; the
  // command's result is still what is returned.
  netFinishMemo(Tape->Memo);
  return Result;
}

DWORD NetGetLibInfo(CNetSession *Session, int32_t TapelibID, NetLibDetails *Lib) {
  if (!Session)
    return NET_E_NO_SESSION;
  if (!Lib)
    return NET_E_MISSING_ARGUMENT;
  NetRequest Request;
  Request.OutLib = Lib;
  return command(Session, NET_RQ_GET_LIB_INFO, Request, netline::getLibInfo(TapelibID));
}

// The two unnamed DWORD arguments are accepted but do not go into the command line.
DWORD NetCreateReserve(CNetSession *Session, int32_t TapeID, KavoDateParts Start, KavoDateParts End,
                       DWORD, DWORD, uint16_t Channel, LPCSTR Caption, int32_t *ReserveID) {
  if (!Session)
    return NET_E_NO_SESSION;
  if (!Caption)
    return NET_E_MISSING_ARGUMENT;
  if (DWORD Refused = netCheckLineText(Caption))
    return Refused;
  NetRequest Request;
  if (DWORD Result = command(Session, NET_RQ_CREATE_RESERVE, Request,
                             netline::createReserve(TapeID, Start, End, Channel, Caption)))
    return Result;
  if (ReserveID)
    *ReserveID = Request.OutReserveID;
  return 0;
}

DWORD NetSetTapeName(CNetSession *Session, int32_t TapeID, LPCSTR Name) {
  if (!Session)
    return NET_E_NO_SESSION;
  if (!Name)
    return NET_E_MISSING_ARGUMENT;
  if (DWORD Refused = netCheckLineText(Name))
    return Refused;
  std::string Stored;
  NetRequest Request;
  Request.OutText = &Stored;
  if (DWORD Result = command(Session, NET_RQ_SET_TAPE_NAME, Request, netline::setTapeName(TapeID, Name)))
    return Result;
  // The server answers with the name it stored, and the comparison is exact, so a shortened name
  // or a change of case gives NET_E_NAME_DIFFERS.
  return Stored == Name ? 0u : uint32_t(NET_E_NAME_DIFFERS);
}

DWORD NetSetMemo(CNetSession *Session, int32_t TapeID, LPCSTR Memo) {
  if (!Session)
    return NET_E_NO_SESSION;
  if (!Memo)
    return NET_E_MISSING_ARGUMENT;
  std::string Escaped;
  // A memo is escaped instead of only checked, and the command line carries the escaped text. A
  // refusal returns before anything is posted.
  if (DWORD Refused = netEscapeMemo(Memo, Escaped))
    return Refused;
  NetRequest Request;
  return command(Session, NET_RQ_SET_MEMO, Request, netline::setMemo(TapeID, Escaped));
}

DWORD NetSetChannelCaption(CNetSession *Session, int32_t TapeID, LPCSTR Caption) {
  NetReplyState *State = stateOf(Session);
  if (!State)
    return NET_E_NO_SESSION;
  if (!Caption)
    return NET_E_MISSING_ARGUMENT;
  // Unlike NetCreateTape there is no older command to fall back on, so without the feature bit
  // nothing is sent.
  if (!(State->FunctionMask & NetFunctionExtended))
    return NET_E_NO_FUNCTION;
  if (DWORD Refused = netCheckLineText(Caption))
    return Refused;
  NetRequest Request;
  return command(Session, NET_RQ_SET_CHANNEL_CAPTION, Request, netline::setChannelCaption(TapeID, Caption));
}

DWORD NetSetRecordDate(CNetSession *Session, int32_t TapeID, KavoDateParts Date) {
  NetReplyState *State = stateOf(Session);
  if (!State)
    return NET_E_NO_SESSION;
  if (!(State->FunctionMask & NetFunctionExtended))
    return NET_E_NO_FUNCTION;
  NetRequest Request;
  return command(Session, NET_RQ_SET_RECORD_DATE, Request, netline::setRecordDate(TapeID, Date));
}
