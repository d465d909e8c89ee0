// Numbers shared by vaultdb and its clients: result codes, client types, the
// notice messages and their codes, and the ID spaces.
#pragma once

#include "platform/kernel/types.h"

// Result codes, grouped by thousands. Each operation documents which it
// returns; callers show or log the number (there is no text for a code).
enum KavoErrorCode : DWORD {
  KAVO_OK = 0,
  // 1xxx tape state and ID
  KAVO_E_BAD_TAPE_TYPE = 1002,
  KAVO_E_BAD_TAPE_ID = 1008,
  KAVO_E_TAPE_UNUSED = 1009,      // the tape's index slot is free
  KAVO_E_FOLDER_READ_ONLY = 1010, // the cabinet's folder is read-only
  // 3xxx cabinet
  KAVO_E_TAPELIB_FULL = 3003,       // no free cabinet slot
  KAVO_E_TAPELIB_NAME_LONG = 3005,  // cabinet name longer than 256 bytes
  KAVO_E_BAD_TAPELIB_ID = 3006,
  KAVO_E_TAPELIB_NOT_FOUND = 3007,
  KAVO_E_TAPELIB_SYSTEM = 3008,     // a system cabinet, or one of a read-only folder
  KAVO_E_TAPELIB_NOT_EMPTY = 3009,
  KAVO_E_TAPELIB_DEFAULT = 3010,    // the default cabinet, or one of a read-only folder
  KAVO_E_TAPELIB_DEMO = 3011,       // a cabinet of the demo folder
  // 5xxx drives and the media list
  KAVO_E_MEDIA_LISTED = 5001,
  KAVO_E_MEDIA_NOT_LISTED = 5002,
  KAVO_E_MEDIA_BAD_DRIVE = 5003,    // floppy, removable, optical or unknown drive
  KAVO_E_MEDIA_DB_DRIVE = 5005,     // the database's own drive stays listed
  KAVO_E_DRIVE_OPEN = 5006,
  KAVO_E_DRIVE_READ = 5007,
  KAVO_E_DRIVE_SEEK = 5008,         // bad position or damaged header
  KAVO_E_DRIVE_WRITE = 5012,
  KAVO_E_DRIVE_KIND = 5013,
  KAVO_E_DRIVE_FULL = 5014,
  KAVO_E_BAD_DRIVE_ID = 5015,
  KAVO_E_DRIVE_LISTED = 5016,
  KAVO_E_DRIVE_NAME_LONG = 5018,
  // 6xxx client window
  KAVO_E_CLIENT_TYPE = 6001,      // bad client type, or the window lacks the client property
  KAVO_E_CLIENT_EXISTS = 6002,    // window already registered
  KAVO_E_CLIENT_NO_WINDOW = 6003, // window gone, or not registered when removed
  // 7xxx table file
  KAVO_E_TABLE_OPEN = 7001,
  KAVO_E_RECORD_DAMAGED = 7002, // a record without its separators
  KAVO_E_TABLE_CREATE = 7004,
  KAVO_E_TABLE_WRITE = 7008,
  KAVO_E_TABLE_READ = 7009,
  KAVO_E_DB_DIRECTORY = 7013,
  KAVO_E_TABLE_DAMAGED = 7014, // bad position, damaged header or record
  KAVO_E_DATA_FILE_OPEN = 7016,
  KAVO_E_TABLE_NEWER = 7025,
  KAVO_E_TABLE_OLDER = 7026,
  // 8xxx notice
  KAVO_E_NOTICE_POST = 8001,
  KAVO_E_NOTICE_CODE = 8002, // bad code, no routing column, or null output
  // 9xxx lock time-out
  KAVO_E_LOCK_TIMEOUT = 9001,
  KAVO_E_LOCK_RELEASE = 9002,
  KAVO_E_TAPE_LOCK_TIMEOUT = 9003,
  KAVO_E_TAPELIB_LOCK_TIMEOUT = 9004,
  KAVO_E_CLIENT_LOCK_TIMEOUT = 9015,
  KAVO_E_DRIVE_LOCK_TIMEOUT = 9016,
  KAVO_E_FOLDER_LOCK_TIMEOUT = 9017,
  // 10xxx memory, file system and set-up
  KAVO_E_NO_MEMORY = 10001,
  KAVO_E_FILE_OPEN = 10002,
  KAVO_E_FILE_STATUS = 10004,
  KAVO_E_FILE_WRITE = 10005,
  KAVO_E_SETUP_LOCK_TIMEOUT = 10016,
  KAVO_E_SETUP_FAILED = 10017,
  KAVO_E_FOLDER_TABLES_DAMAGED = 10024, // some of a folder's own tables are missing
  KAVO_E_FOLDER_TABLES_NEW = 10025,     // the folder has none of its own tables
  KAVO_E_RESOURCE_LIBRARY = 10026,
  // 11xxx names, versions and registration
  KAVO_E_NAME_EMPTY = 11001,
  KAVO_E_NAME_TOO_LONG = 11002,
  KAVO_E_NAME_BLANK = 11003,
  KAVO_E_NOT_REGISTERED = 11005,
  KAVO_E_BAD_DRIVE_LETTER = 11006,
  KAVO_E_BAD_VERSION = 11007,
  KAVO_E_CACHE_DIRECTORY = 11008,
  KAVO_E_NO_GUID = 11014,
  KAVO_E_PASSWORD_LONG = 11015,
  // 14xxx recording folders
  KAVO_E_FOLDER_OPEN = 14001,
  KAVO_E_FOLDER_READ = 14002,
  KAVO_E_FOLDER_DAMAGED = 14003, // bad index, missing header key, bad block size
  KAVO_E_FOLDER_WRITE = 14007,
  KAVO_E_FOLDER_FULL = 14009,
  KAVO_E_BAD_FOLDER_ID = 14010,
  KAVO_E_FOLDER_LABEL_READ_ONLY = 14012,
  KAVO_E_FOLDER_FIRST = 14013,   // folder 1 cannot be deleted or removed
  KAVO_E_FOLDER_DEFAULT = 14014, // the default folder cannot be deleted
  KAVO_E_FOLDER_MISSING = 14015, // the folder's directory does not exist
  KAVO_E_FOLDER_NOT_FOUND = 14016,
  KAVO_E_FOLDER_LABEL_LONG = 14019,
  KAVO_E_FOLDER_NAME_LONG = 14020,
  KAVO_E_FOLDER_ACTIVE = 14021,  // a folder with this path is registered and active
  KAVO_E_FOLDER_RECORDING = 14023,
  KAVO_E_FOLDER_TAPE_OPEN = 14024,
  KAVO_E_DEFAULT_CABINET = 15001,
  // missing item, null argument, unknown client, wrong kind of handle
  KAVO_E_MISSING = 65535,
};

// The client type a program registers with. Any value from 0 to 12 is
// accepted; 11 and 12 form a family of their own in the purge of dead
// clients, and 12 subscribes to no notice.
enum KavoClientType : DWORD {
  KAVO_CLIENT_EXPLORER = 0,      // library explorer; also dbaccess when 10 is refused
  KAVO_CLIENT_VIEWER = 1,        // viewer and recorder
  KAVO_CLIENT_RESERVE_WIZARD = 3,
  KAVO_CLIENT_TIMER_MANAGER = 4,
  KAVO_CLIENT_NETWORK_SERVER = 9, // one registration per served connection
  KAVO_CLIENT_DB_ACCESS = 10,
  KAVO_CLIENT_TYPE_MAX = 12,
};

// Notices are posted, never sent.
//   KAVO_MSG_NOTICE:      wParam = sending window,
//                         lParam = ((sender type << 10) + code) << 16 | 16-bit value
//                         (posted only when the value fits in 16 bits)
//   KAVO_MSG_NOTICE_WIDE: wParam = 32-bit value,
//                         lParam = ((sender type << 10) + code) << 16
// A receiver gets the wide message first. The sender field holds 63 when the
// sending window is no registered client.
#define KAVO_MSG_NOTICE 1801
#define KAVO_MSG_NOTICE_WIDE 1802
#define KAVO_NOTICE_UNKNOWN_SENDER 0xFFFFu

// Notice codes; the comment names what the value carries.
enum KavoNoticeCode : DWORD {
  KAVO_BC_RESERVED_0 = 0,
  KAVO_BC_TAPE_CREATED = 1,              // tape ID
  KAVO_BC_TAPE_DELETED = 2,              // tape ID
  KAVO_BC_TAPE_INDEX_CHANGED = 3,        // tape ID
  KAVO_BC_TAPE_BOOKMARK_CHANGED = 4,     // tape ID
  KAVO_BC_TAPE_MARKVIS_CHANGED = 5,      // tape ID
  KAVO_BC_TAPE_DELETE_DATE_CHANGED = 6,  // tape ID
  KAVO_BC_RESERVED_7 = 7,
  KAVO_BC_TAPE_MEMO_CHANGED = 8,         // tape ID
  KAVO_BC_TAPE_NAME_CHANGED = 9,         // tape ID
  KAVO_BC_TAPE_QUALITY_CHANGED = 10,     // tape ID
  KAVO_BC_TAPE_SOURCE_CHANGED = 11,      // tape ID
  KAVO_BC_TAPE_STATUS_CHANGED = 12,      // tape ID
  KAVO_BC_TAPE_MOVED = 13,               // tape ID (a copy sends the source tape)
  KAVO_BC_TAPE_PROTECT_CHANGED = 14,     // tape ID
  KAVO_BC_TAPELIB_CREATED = 15,          // cabinet ID, or its number within its folder
  KAVO_BC_TAPELIB_DELETED = 16,          // cabinet ID
  KAVO_BC_TAPELIB_RENAMED = 17,          // cabinet ID, or its number within its folder
  KAVO_BC_RESERVE_CREATED = 18,          // reservation ID
  KAVO_BC_RESERVE_DELETED = 19,          // reservation ID
  KAVO_BC_RESERVE_CHANGED = 20,          // reservation ID
  KAVO_BC_LIST_OPENED_READ = 21,         // tape ID
  KAVO_BC_LIST_OPENED_WRITE = 22,        // tape ID
  KAVO_BC_MOVIE_OPENED_READ = 23,        // tape ID
  KAVO_BC_MOVIE_OPENED_WRITE = 24,       // tape ID
  KAVO_BC_LIST_CLOSED_READ = 25,         // tape ID
  KAVO_BC_LIST_CLOSED_WRITE = 26,        // tape ID
  KAVO_BC_TAPE_CLOSED = 27,              // tape ID
  KAVO_BC_MOVIE_CLOSED_WRITE = 28,       // tape ID
  KAVO_BC_CLIENT_JOINED = 29,            // 0
  KAVO_BC_CLIENT_LEFT = 30,              // 0
  KAVO_BC_MEDIA_APPENDED = 31,           // drive letter
  KAVO_BC_MEDIA_DELETED = 32,            // drive letter
  KAVO_BC_DEFAULT_QUALITY_CHANGED = 33,  // tape quality
  KAVO_BC_RESERVED_34 = 34,
  KAVO_BC_TAPE_PASSWORD_CHANGED = 35,    // tape ID
  KAVO_BC_EXTMEDIA_MOUNTED = 36,         // drive letter
  KAVO_BC_EXTMEDIA_UNMOUNTED = 37,       // drive letter
  KAVO_BC_RESERVED_38 = 38,
  KAVO_BC_RESERVE_RECORDING_STARTS = 39, // reservation ID
  KAVO_BC_FOLDER_ADDED = 40,             // folder ID
  KAVO_BC_FOLDER_REMOVED = 41,           // folder ID
  KAVO_BC_NET_TAPES_UPDATED = 42,        // server number, or tape ID from the recording watch
  KAVO_BC_NET_TAPELIBS_UPDATED = 43,     // server number
  KAVO_BC_NET_RESERVES_UPDATED = 44,     // server number
  KAVO_BC_SERVER_CONNECTED = 45,         // server number
  KAVO_BC_SERVER_CONNECT_FAILED = 46,    // server number
  KAVO_BC_SERVER_REFRESHED = 47,         // server number
  KAVO_BC_SERVER_DISCONNECTED = 48,      // server number
  KAVO_BC_FOLDER_REFRESHED = 49,         // folder ID
  KAVO_BC_LIST_DATA_WRITTEN = 50,        // tape ID
  KAVO_BC_LAST = KAVO_BC_LIST_DATA_WRITTEN,
};

// ID spaces.
#define KAVO_LOCAL_TAPE_ID_MAX 8000u
#define KAVO_LOCAL_TAPELIB_ID_MAX 3200u
#define KAVO_RESERVE_ID_MAX 800u
#define KAVO_DRIVE_ID_MAX 26u
#define KAVO_FOLDER_ID_MAX 8u
// A removable drive with letter L owns the block starting at its cabinet ID,
// KAVO_EXT_TAPELIB_BASE + (L - 'A') * KAVO_EXT_TAPELIB_STEP; its tapes take
// the next 1 to KAVO_EXT_TAPES_PER_DRIVE numbers.
#define KAVO_EXT_TAPELIB_BASE 33000u
#define KAVO_EXT_TAPELIB_STEP 1000u
#define KAVO_EXT_TAPES_PER_DRIVE 1000u
