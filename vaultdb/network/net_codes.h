// Result codes of the database's network client. 0 is success; 0x1000xxxx
// codes are warnings after which the operation did its work; 0x2000xxxx and
// 0x2001xxxx codes are failures. A server's own number from an "Error (%d)"
// line is passed on as it is, so callers also see database codes.
#pragma once

#include <cstdint>

// What the server answered.
inline constexpr uint32_t NET_E_PARAMETER = 0x20000101;          // "parameter error"
inline constexpr uint32_t NET_E_INVALID_HANDLE = 0x20000102;     // "Invalid handle value"
inline constexpr uint32_t NET_E_PORT_NOT_CONNECTED = 0x20000103; // "data port not connected"
inline constexpr uint32_t NET_E_SAME_NAME = 0x20000104;          // text 1004: a recording of that name exists
inline constexpr uint32_t NET_E_RESERVE_OVERLAP = 0x20000105;    // text 1003
inline constexpr uint32_t NET_E_LOGIN_FAILED = 0x20000106;       // "Initialize failed"
inline constexpr uint32_t NET_E_BAD_REPLY = 0x20000107;          // the reply did not have the expected form
inline constexpr uint32_t NET_E_DELETE_STARTING = 0x20000108;    // text 1005
inline constexpr uint32_t NET_E_DELETE_REFUSED = 0x20000109;     // text 1002
inline constexpr uint32_t NET_E_RESERVE_NO_SPACE = 0x2000010A;   // text 1001
inline constexpr uint32_t NET_E_RESERVE_TOO_NEAR = 0x2000010B;   // text 1006
inline constexpr uint32_t NET_E_RESERVE_PASSED = 0x2000010C;     // text 1007
inline constexpr uint32_t NET_E_OTHER_HANDLE = 0x2000010D;       // the reply names another open handle
inline constexpr uint32_t NET_E_CLOSED_AND_DELETED = 0x2000010E; // "Closed and Delete"
inline constexpr uint32_t NET_E_UNMATCH_SIZE = 0x2000010F;       // "unmatch size"

// Sockets.
inline constexpr uint32_t NET_E_RECEIVE = 0x20000201;
inline constexpr uint32_t NET_E_RECEIVE_NOTICE = 0x20000202;
inline constexpr uint32_t NET_E_SEND = 0x20000203;
inline constexpr uint32_t NET_E_SEND_NOTICE = 0x20000204;
inline constexpr uint32_t NET_E_SERVER_CLOSED = 0x20000205;
inline constexpr uint32_t NET_E_SOCKET_CREATE = 0x20000206;
inline constexpr uint32_t NET_E_CONNECT_START = 0x20000207;
inline constexpr uint32_t NET_E_SOCKET_OPTION = 0x20000208;
inline constexpr uint32_t NET_E_CONNECT_FAILED = 0x20000209;
inline constexpr uint32_t NET_W_WOULD_BLOCK = 0x1000020A; // internal only

// Requests and sessions.
inline constexpr uint32_t NET_E_UNKNOWN_CODE = 0x20000801;
inline constexpr uint32_t NET_E_ALREADY_OPEN = 0x20000802;
inline constexpr uint32_t NET_E_ALREADY_LOGGED_IN = 0x20000803;
inline constexpr uint32_t NET_E_BUSY = 0x20000804;
inline constexpr uint32_t NET_E_TIMEOUT = 0x20000806;
inline constexpr uint32_t NET_E_NOT_OPEN = 0x20000807;
inline constexpr uint32_t NET_E_NOT_LOGGED_IN = 0x20000808;
inline constexpr uint32_t NET_E_NO_FUNCTION = 0x20000809;
inline constexpr uint32_t NET_E_BROWSE_SESSION = 0x20000901;
inline constexpr uint32_t NET_E_SESSION_CREATE = 0x20000902;
inline constexpr uint32_t NET_E_COMMAND_CONNECTION = 0x20000903;
inline constexpr uint32_t NET_E_START_EVENT = 0x20000904;
inline constexpr uint32_t NET_E_START_EVENT_AGAIN = 0x20000906;
inline constexpr uint32_t NET_E_DONE_EVENT = 0x20000907;
inline constexpr uint32_t NET_E_ABORT_EVENT = 0x20000908;
inline constexpr uint32_t NET_E_BAD_CHANNEL = 0x20000909;
inline constexpr uint32_t NET_E_BROWSE_NOT_STARTED = 0x2000090B;
inline constexpr uint32_t NET_E_NO_SESSION = 0x2000090C;
inline constexpr uint32_t NET_E_DELETED_OTHER = 0x2000090D;
inline constexpr uint32_t NET_E_NO_TAPE_LIST = 0x2000090E;
inline constexpr uint32_t NET_E_NO_LIB_LIST = 0x2000090F;
inline constexpr uint32_t NET_E_NO_RESERVE_LIST = 0x20000910;
inline constexpr uint32_t NET_E_NAME_DIFFERS = 0x20000912;
inline constexpr uint32_t NET_E_BAD_OPEN_MODE = 0x20000913;
inline constexpr uint32_t NET_E_MISSING_ARGUMENT = 0x20000914;
inline constexpr uint32_t NET_W_DEFAULT_CABINET = 0x10000915;
inline constexpr uint32_t NET_W_END_OF_DATA = 0x10000916;
inline constexpr uint32_t NET_E_ABORTED = 0x20000917;
inline constexpr uint32_t NET_E_STREAM_ENDED = 0x20000918;
// A text for a command line holds CR, LF or another control character; it
// would end the line early or edit it on the server, so nothing is sent.
inline constexpr uint32_t NET_E_CONTROL_CHARACTER = 0x20000919;
inline constexpr uint32_t NET_E_WAIT_FAILED = 0x2FFFFFFF;

// Threads and data channels.
inline constexpr uint32_t NET_E_TAPE_NO_SESSION = 0x20010105;
inline constexpr uint32_t NET_E_CONTROL_THREAD_START = 0x20010201;
inline constexpr uint32_t NET_E_CONTROL_THREAD_SILENT = 0x20010202;
inline constexpr uint32_t NET_E_CONTROL_THREAD_ENDED = 0x20010203;
inline constexpr uint32_t NET_E_MOVIE_THREAD_START = 0x20010301;
inline constexpr uint32_t NET_E_MOVIE_THREAD_SILENT = 0x20010302;
inline constexpr uint32_t NET_E_MOVIE_THREAD_ENDED = 0x20010303;
inline constexpr uint32_t NET_E_MOVIE_CONNECTION = 0x20010304;
inline constexpr uint32_t NET_E_MOVIE_CONNECTION_LATE = 0x20010305;
inline constexpr uint32_t NET_E_NO_DATA = 0x20010306;
inline constexpr uint32_t NET_E_MOVIE_BYTES_MISSING = 0x20010307;
inline constexpr uint32_t NET_E_MOVIE_QUEUE_FULL = 0x20010308;
inline constexpr uint32_t NET_E_INDEX_THREAD_START = 0x20010401;
inline constexpr uint32_t NET_E_INDEX_THREAD_SILENT = 0x20010402;
inline constexpr uint32_t NET_E_INDEX_THREAD_ENDED = 0x20010403;
inline constexpr uint32_t NET_E_INDEX_CONNECTION = 0x20010404;
inline constexpr uint32_t NET_E_INDEX_CONNECTION_LATE = 0x20010405;
inline constexpr uint32_t NET_E_INDEX_BYTES_MISSING = 0x20010407;
inline constexpr uint32_t NET_E_INDEX_QUEUE_FULL = 0x20010408;

// Request codes: one command or socket operation each.
inline constexpr uint32_t NET_RQ_OPEN_DATAGRAM = 0x001;
inline constexpr uint32_t NET_RQ_CLOSE_DATAGRAM = 0x002;
inline constexpr uint32_t NET_RQ_BROWSE = 0x003;
inline constexpr uint32_t NET_RQ_CONNECT = 0x101;
inline constexpr uint32_t NET_RQ_CLOSE = 0x102;
inline constexpr uint32_t NET_RQ_LOGIN = 0x201;
inline constexpr uint32_t NET_RQ_GET_FUNCTION = 0x202;
inline constexpr uint32_t NET_RQ_CREATE_TAPE = 0x301;
inline constexpr uint32_t NET_RQ_CREATE_TAPE2 = 0x302;
inline constexpr uint32_t NET_RQ_DELETE_TAPE = 0x303;
inline constexpr uint32_t NET_RQ_GET_TAPE_LIST = 0x304;
inline constexpr uint32_t NET_RQ_GET_TAPE_INFO = 0x305;
inline constexpr uint32_t NET_RQ_GET_LIB_LIST = 0x306;
inline constexpr uint32_t NET_RQ_GET_LIB_INFO = 0x307;
inline constexpr uint32_t NET_RQ_CREATE_RESERVE = 0x308;
inline constexpr uint32_t NET_RQ_GET_RESERVE_LIST = 0x309;
inline constexpr uint32_t NET_RQ_SET_TAPE_NAME = 0x30A;
inline constexpr uint32_t NET_RQ_GET_MEMO = 0x30B;
inline constexpr uint32_t NET_RQ_SET_MEMO = 0x30C;
inline constexpr uint32_t NET_RQ_SET_CHANNEL_CAPTION = 0x30F;
inline constexpr uint32_t NET_RQ_SET_RECORD_DATE = 0x310;
inline constexpr uint32_t NET_RQ_READ_OPEN = 0x401;
inline constexpr uint32_t NET_RQ_CLOSE_TAPE = 0x402;
inline constexpr uint32_t NET_RQ_READ_SSG = 0x403;
inline constexpr uint32_t NET_RQ_READ_SSX = 0x404;
inline constexpr uint32_t NET_RQ_SEEK_SSG = 0x405;
inline constexpr uint32_t NET_RQ_SEEK_SSX = 0x406;
inline constexpr uint32_t NET_RQ_WRITE_OPEN = 0x501;
inline constexpr uint32_t NET_RQ_WRITE_CLOSE = 0x502;
inline constexpr uint32_t NET_RQ_MOVIE_CREATE = 0x801;
inline constexpr uint32_t NET_RQ_MOVIE_DELETE = 0x802;
inline constexpr uint32_t NET_RQ_MOVIE_CONNECT = 0x803;
inline constexpr uint32_t NET_RQ_MOVIE_CLOSE = 0x804;
inline constexpr uint32_t NET_RQ_MOVIE_RECEIVE = 0x805;
inline constexpr uint32_t NET_RQ_MOVIE_SEND = 0x806;
inline constexpr uint32_t NET_RQ_INDEX_CREATE = 0x901;
inline constexpr uint32_t NET_RQ_INDEX_DELETE = 0x902;
inline constexpr uint32_t NET_RQ_INDEX_CONNECT = 0x903;
inline constexpr uint32_t NET_RQ_INDEX_CLOSE = 0x904;
inline constexpr uint32_t NET_RQ_INDEX_RECEIVE = 0x905;
inline constexpr uint32_t NET_RQ_INDEX_SEND = 0x906;

// Feature bits of the server's "Function: %d" reply.
inline constexpr uint32_t NetFunctionExtended = 0x80; // CreateTape2, SetChannelCaption, SetRecordDate
inline constexpr uint32_t NetFunctionList = 0x200;

// The largest byte count asked of the server in one read, and the smaller
// one a server that answered "parameter error" gets from then on.
inline constexpr uint32_t NetReadBlockLarge = 0x80000;
inline constexpr uint32_t NetReadBlockSmall = 0x10000;
