#include "vaultdb/core/notice_route.h"

#include "vaultdb/kavo_codes.h"

namespace vaultdb {

// One row per notice code, one column per client type:
//                          types: 0  1  2  3  4  5  6  7  8  9 10 11
// Types 0, 7 and 10 (library explorer, database access server and type 7)
// follow every change, except that the explorer leaves reservation creation
// and changes to the wizard and the timer manager. The viewer (1) follows
// tape names, the end of a recording, the default quality, servers and
// folders; the wizard (3) follows reservations; the timer manager (4) follows
// tapes coming and going, delete dates, reservations, folders and servers.
// Types 8, 9 (network server) and 11 receive nothing.
#define ROUTE(t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11) {t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11}
#define EVERYONE_VIEWS ROUTE(1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0)     // 0, 7, 10
#define WITH_TIMER ROUTE(1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0)         // 0, 4, 7, 10
#define WITH_VIEWER ROUTE(1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0)        // 0, 1, 7, 10
#define WITH_VIEWER_TIMER ROUTE(1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0)  // 0, 1, 4, 7, 10

const uint32_t KavoNoticeRoute[NoticeRouteRows][NoticeRouteColumns] = {
    /*  0 RESERVED_0             */ ROUTE(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0),
    /*  1 TAPE_CREATED           */ WITH_TIMER,
    /*  2 TAPE_DELETED           */ WITH_TIMER,
    /*  3 TAPE_INDEX_CHANGED     */ EVERYONE_VIEWS,
    /*  4 TAPE_BOOKMARK_CHANGED  */ EVERYONE_VIEWS,
    /*  5 TAPE_MARKVIS_CHANGED   */ EVERYONE_VIEWS,
    /*  6 TAPE_DELETE_DATE_CHANGED */ WITH_TIMER,
    /*  7 RESERVED_7             */ EVERYONE_VIEWS,
    /*  8 TAPE_MEMO_CHANGED      */ EVERYONE_VIEWS,
    /*  9 TAPE_NAME_CHANGED      */ WITH_VIEWER,
    /* 10 TAPE_QUALITY_CHANGED   */ EVERYONE_VIEWS,
    /* 11 TAPE_SOURCE_CHANGED    */ EVERYONE_VIEWS,
    /* 12 TAPE_STATUS_CHANGED    */ EVERYONE_VIEWS,
    /* 13 TAPE_MOVED             */ EVERYONE_VIEWS,
    /* 14 TAPE_PROTECT_CHANGED   */ EVERYONE_VIEWS,
    /* 15 TAPELIB_CREATED        */ EVERYONE_VIEWS,
    /* 16 TAPELIB_DELETED        */ EVERYONE_VIEWS,
    /* 17 TAPELIB_RENAMED        */ EVERYONE_VIEWS,
    /* 18 RESERVE_CREATED        */ ROUTE(0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0),
    /* 19 RESERVE_DELETED        */ ROUTE(1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0),
    /* 20 RESERVE_CHANGED        */ ROUTE(0, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0),
    /* 21 LIST_OPENED_READ       */ EVERYONE_VIEWS,
    /* 22 LIST_OPENED_WRITE      */ EVERYONE_VIEWS,
    /* 23 MOVIE_OPENED_READ      */ EVERYONE_VIEWS,
    /* 24 MOVIE_OPENED_WRITE     */ EVERYONE_VIEWS,
    /* 25 LIST_CLOSED_READ       */ EVERYONE_VIEWS,
    /* 26 LIST_CLOSED_WRITE      */ EVERYONE_VIEWS,
    /* 27 TAPE_CLOSED            */ EVERYONE_VIEWS,
    /* 28 MOVIE_CLOSED_WRITE     */ WITH_VIEWER,
    /* 29 CLIENT_JOINED          */ EVERYONE_VIEWS,
    /* 30 CLIENT_LEFT            */ EVERYONE_VIEWS,
    /* 31 MEDIA_APPENDED         */ EVERYONE_VIEWS,
    /* 32 MEDIA_DELETED          */ EVERYONE_VIEWS,
    /* 33 DEFAULT_QUALITY_CHANGED */ WITH_VIEWER,
    /* 34 RESERVED_34            */ WITH_TIMER,
    /* 35 TAPE_PASSWORD_CHANGED  */ EVERYONE_VIEWS,
    /* 36 EXTMEDIA_MOUNTED       */ EVERYONE_VIEWS,
    /* 37 EXTMEDIA_UNMOUNTED     */ EVERYONE_VIEWS,
    /* 38 RESERVED_38            */ EVERYONE_VIEWS,
    /* 39 RESERVE_RECORDING_STARTS */ EVERYONE_VIEWS,
    /* 40 FOLDER_ADDED           */ WITH_TIMER,
    /* 41 FOLDER_REMOVED         */ WITH_TIMER,
    /* 42 NET_TAPES_UPDATED      */ EVERYONE_VIEWS,
    /* 43 NET_TAPELIBS_UPDATED   */ EVERYONE_VIEWS,
    /* 44 NET_RESERVES_UPDATED   */ WITH_TIMER,
    /* 45 SERVER_CONNECTED       */ WITH_VIEWER_TIMER,
    /* 46 SERVER_CONNECT_FAILED  */ WITH_VIEWER_TIMER,
    /* 47 SERVER_REFRESHED       */ EVERYONE_VIEWS,
    /* 48 SERVER_DISCONNECTED    */ WITH_VIEWER_TIMER,
    /* 49 FOLDER_REFRESHED       */ WITH_VIEWER_TIMER,
    /* 50 LIST_DATA_WRITTEN      */ WITH_VIEWER_TIMER,
};

static_assert(KAVO_BC_LAST + 1 == NoticeRouteRows);

bool noticeRoutedTo(uint32_t Code, uint32_t ClientType) {
  if (Code >= NoticeRouteRows || ClientType >= NoticeRouteColumns)
    return false;
  return KavoNoticeRoute[Code][ClientType] != 0;
}

} // namespace vaultdb
