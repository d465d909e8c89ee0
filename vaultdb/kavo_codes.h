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

// ---------------------------------------------------------------------------
// Reservations (timer recordings)
// ---------------------------------------------------------------------------
// Result codes of the reservation exports; the tape, file and lock codes they
// also return are listed with each export in vaultdb.h.
enum KavoReserveErrorCode : DWORD {
  KAVO_E_RESERVE_DAYFIELD = 4001,        // ReserveType 2 without a weekday bit, or DayField above 99999
  KAVO_E_RESERVE_TYPE = 4002,            // ReserveType neither 0 nor 2
  KAVO_E_RESERVE_CAPTION_LONG = 4003,    // caption longer than 256 bytes
  KAVO_E_RESERVE_FULL = 4004,            // shared table (800) or folder file (100) full
  KAVO_E_RESERVE_TAPE_TAKEN = 4005,      // the tape or capsule has a reservation already
  KAVO_E_RESERVE_BAD_ID = 4006,          // ID outside 1 to 800
  KAVO_E_RESERVE_NOT_FOUND = 4007,
  KAVO_E_RESERVE_START_NOT_BEFORE_END = 4008,
  KAVO_E_RESERVE_END_TOO_LATE = 4009,    // ends after next year
  KAVO_E_RESERVE_STARTS_SOON = 4010,     // start less than 180 s ahead
  KAVO_E_RESERVE_TOO_LONG = 4011,        // 24 hours or longer
  KAVO_E_RESERVE_OTHER_STARTS_INSIDE = 4013,
  KAVO_E_RESERVE_INSIDE_OTHER = 4014,
  KAVO_E_RESERVE_OTHER_ENDS_INSIDE = 4015,
  KAVO_E_RESERVE_OVER = 4016,
  KAVO_E_RESERVE_BAD_AVAILABLE = 4017,
  KAVO_E_RESERVE_BAD_STATUS = 4018,
  KAVO_E_RESERVE_FIXED_NOW = 4019,       // a value that may not change at this stage
  KAVO_E_RESERVE_RUNNING = 4021,
  KAVO_E_RESERVE_RUNNING_FIXED = 4022,   // running and ending within 300 s
  KAVO_E_RESERVE_TOO_SHORT = 4023,       // shorter than 180 s
  KAVO_E_RESERVE_END_EARLIER = 4024,
  KAVO_E_RESERVE_NO_SPACE = 4025,        // disk space not reserved
  KAVO_E_RESERVE_NO_ROOM_TO_EXTEND = 4026,
  KAVO_E_RESERVE_BAD_MARGIN = 4027,
  KAVO_E_RESERVE_OBJECTS = 4028,         // a reservation mutex could not be made
  KAVO_E_RESERVE_LOCK_TIMEOUT = 4029,
  KAVO_E_RESERVE_MAPPING = 4030,         // the shared table could not be made
  KAVO_E_RESERVE_VIEW = 4031,            // the shared table could not be mapped
  KAVO_E_RESERVE_TAPE_RECORDING = 4032,
  KAVO_E_RESERVE_NO_CHANNEL = 4033,
};

// ---------------------------------------------------------------------------
// Removable-media libraries and their tapes
// ---------------------------------------------------------------------------
// Result codes of the external-media exports; the lock, name and file codes
// they also return are listed with each export in vaultdb.h.
enum KavoExtMediaErrorCode : DWORD {
  KAVO_E_EXT_NUMBERS_TAKEN = 1005,     // all 1000 tape numbers of the medium are taken
  KAVO_E_EXT_MEMO_LONG = 1014,         // a memo longer than 4096 bytes
  KAVO_E_EXT_FREE_SPACE_QUERY = 5002,  // the medium's size and free space cannot be read
  KAVO_E_EXT_LIBRARY_FILE_SIZE = 7017, // library file header too long or short
  KAVO_E_EXT_LIBRARY_FILE_WRITE = 7018,
  KAVO_E_EXT_LIBRARY_FILE_OPEN = 7019,
  KAVO_E_EXT_LIBRARY_FILE_READ = 7020,
  KAVO_E_EXT_FILE_DELETE = 10018,      // a tape's record file or placeholder cannot be deleted
  KAVO_E_EXT_TOOL_COPY = 10019,        // a network player file cannot be replaced on the medium
  KAVO_E_EXT_NO_DRIVE = 10020,
  KAVO_E_EXT_DRIVE_TYPE = 10021,       // a drive of an unsupported type
  KAVO_E_EXT_TOOL_FILE = 10022,        // a file exception while comparing the network player
  KAVO_E_EXT_TOOL_LIST = 11009,        // the network player list cannot be read from the registry
  KAVO_E_EXT_TABLE_CREATE = 13001,
  KAVO_E_EXT_TABLE_MAP = 13002,
  KAVO_E_EXT_NO_LIBRARY = 13003,       // no readable library file on the medium
  KAVO_E_EXT_LIBRARY_DAMAGED = 13004,  // no "FileVersion: ", or the record cannot be read
  KAVO_E_EXT_NO_TAPE_DIRECTORY = 13005,
  KAVO_E_EXT_LIBRARY_NEWER = 13007,    // initialise: the medium carries a newer library
  KAVO_E_EXT_LIBRARY_OLDER = 13008,    // initialise: an older library and no force
  KAVO_E_EXT_REHASH = 13009,
  KAVO_E_EXT_LIBRARY_WRITE = 13010,
  KAVO_E_EXT_TAPE_DIRECTORY_FILE = 13011, // "QvxExt" exists and is not a directory
  KAVO_E_EXT_TAPE_DIRECTORY_CREATE = 13012,
  KAVO_E_EXT_MOUNTED = 13013,
  KAVO_E_EXT_MOUNTED_OLDER = 13014,    // mounted, but the library is older than 2.0.0
  KAVO_E_EXT_MOUNTED_NEWER = 13015,    // mounted, but the library is newer than 2.0.0
  KAVO_E_EXT_NOT_MOUNTED = 13016,
  KAVO_E_EXT_VERSION = 13017,          // the library is not of version 2.0.0: no changes
  KAVO_E_EXT_NO_SPACE = 13018,
  KAVO_E_EXT_PENDING = 13020,          // the placeholder or pending record cannot be made
  KAVO_E_EXT_SOURCE_TAPE = 13021,
  KAVO_E_EXT_PLACEHOLDER = 13022,      // the pending tape cannot be reached at write-open
  KAVO_E_EXT_MOVIE_TOO_LARGE = 13024,  // 4 GiB or more
  KAVO_E_EXT_COPY_OPEN = 13027,        // a file to copy cannot be opened, or its destination made
  KAVO_E_EXT_COPY_WRITE = 13028,
};

// ---------------------------------------------------------------------------
// Capsule lists, tape registration, record files and list references
// ---------------------------------------------------------------------------
enum KavoCapsuleErrorCode : DWORD {
  KAVO_E_CREATOR_TOO_LONG = 1001,     // creator text longer than 64 bytes
  KAVO_E_NO_MUX_BITRATE = 1003,       // a movie tape's quality has no multiplex bit rate
  KAVO_E_NO_FREE_SLOT = 1005,         // 8000 tapes, or 1000 capsules in the folder
  KAVO_E_REFERENCE_EXISTS = 1026,     // the list tape refers to the movie tape already
  KAVO_E_TAPE_HAS_PASSWORD = 1038,    // a movie tape with a password cannot join a list
  KAVO_E_NO_LIST_DATA_TAPE = 1051,    // no list-data tape in a reference list
  KAVO_E_RECORD_FILE_OPEN = 7021,     // a record file cannot be opened or created
  KAVO_E_RECORD_FILE_HEADER = 7022,   // header write failed, or the record position not reached
  KAVO_E_RECORD_FILE_WRITE = 7023,
  KAVO_E_RECORD_FILE_SHORT = 7024,    // short read of the header or the record
  KAVO_E_RECORD_FILE_EMPTY = 10024,   // an empty record (headerless reader)
  KAVO_E_BAD_REFERENCE = 11004,       // a reference entry outside 1 to 8000
  KAVO_E_RECORD_FILE_VERSION = 13023, // no "FileVersion: " in a record file's header
  KAVO_E_CAPSULE_LIST_OPEN = 15001,   // the capsule list is missing or not readable
  KAVO_E_CAPSULE_LIST_READ = 15002,
  KAVO_E_CAPSULE_LIST_DAMAGED = 15003, // bad position, a header key missing, bad header size
  KAVO_E_CAPSULE_LIST_WRITE = 15007,
  KAVO_E_BAD_CAPSULE_ID = 15008,      // capsule ID outside 1 to 1000, or a tape of another folder
  KAVO_E_CAPSULE_NOT_FOUND = 15009,   // no tape holds that capsule of that folder
};

// ---------------------------------------------------------------------------
// Tapes: creation, deletion, opening and closing, data, disk space
// ---------------------------------------------------------------------------
enum KavoTapeErrorCode : DWORD {
  KAVO_E_TAPE_NAME_TAKEN = 1004,        // a tape of that name exists (the numbered retry)
  KAVO_E_TAPE_BAD_MODE = 1011,          // open mode neither 0 nor 1
  KAVO_E_TAPE_NO_DATA = 1012,           // nothing to read yet, or the movie data was deleted
  KAVO_E_TAPE_BAD_STATUS = 1013,        // a Status the open functions refuse
  KAVO_E_TAPE_BAD_LENGTH = 1019,        // pre-allocation length outside 1 ms to 24 hours
  KAVO_E_TAPE_RECORDED = 1023,          // a recorded movie tape cannot be written again
  KAVO_E_TAPE_NOT_DELETABLE = 1025,     // not a movie tape, or write-protected (delete movie data)
  KAVO_E_TAPE_REFERRED = 1027,          // a list tape refers to the tape
  KAVO_E_TAPE_RECORDING = 1028,         // being recorded (or no movie data to delete)
  KAVO_E_TAPE_RESERVE_SOON = 1029,      // a timer recording of the tape starts within 180 s
  KAVO_E_TAPE_DAMAGED = 1030,           // a damaged movie tape cannot be written
  KAVO_E_TAPE_IS_LIST = 1031,
  KAVO_E_TAPE_OPEN_READING = 1032,      // open for reading somewhere
  KAVO_E_TAPE_READ_BY_TYPE2 = 1033,
  KAVO_E_TAPE_NO_INDEX = 1037,          // no index file to read
  KAVO_E_TAPE_PASSWORD = 1038,          // wrong or missing password
  KAVO_E_TAPE_PASSWORD_WRITE = 1042,    // password open for writing a movie tape
  KAVO_E_LIST_BEING_WRITTEN = 1052,
  KAVO_E_LIST_BEING_READ = 1053,
  KAVO_E_TAPE_TOO_MANY_READERS = 1060,  // the open counters of the record are full (39 readers)
  KAVO_E_DATA_PREALLOCATE = 2001,       // a pre-allocated file cannot be made again
  KAVO_E_INDEX_WRITE = 2003,
  KAVO_E_LIST_WRITE = 2004,
  KAVO_E_END_OF_DATA = 2005,            // also with a partial count
  KAVO_E_MOVIE_READ = 2006,             // a failed read, or a short read inside the file
  KAVO_E_INDEX_READ = 2007,             // a short index read inside the file
  KAVO_E_MOVIE_SEEK = 2008,
  KAVO_E_BAD_ORIGIN = 2009,             // bad origin, or an end-relative seek while writing
  KAVO_E_NEGATIVE_SEEK = 2010,          // negative target (list data: also beyond the end)
  KAVO_E_INDEX_SEEK = 2011,             // index seek out of range or failed; list seek failed
  KAVO_E_MEDIUM_FULL = 2012,            // the measured free space is used up; the data was written
  KAVO_E_PATH_TOO_LONG = 7003,
  KAVO_E_EXT_DATA_FILE_CREATE = 7006,
  KAVO_E_NO_ROOM = 10007,               // no medium or drive with the minimum free space
  KAVO_E_BAD_DATA_FILE_KIND = 10008,
  KAVO_E_DATA_FILE_CREATE = 10019,      // a data file cannot be created or sized
  KAVO_E_DATA_FILE_READ_OPEN = 10025,   // a data file cannot be opened for reading
  KAVO_E_TAPE_MOVING = 1009,            // the tape's files are being moved to another cabinet
  KAVO_E_MOVING_MARKER = 13001,         // the moving marker cannot be made
  KAVO_E_EXT_FILE_TOO_LARGE = 13025,    // a removable medium's file would pass 4 GiB
};

// ---------------------------------------------------------------------------
// Tape attributes
// ---------------------------------------------------------------------------
enum KavoAttributeErrorCode : DWORD {
  KAVO_E_MEMO_TOO_LONG = 1014,          // a memo longer than 4096 bytes
  KAVO_E_BAD_DATE = 1016,               // a date part outside its range
  KAVO_E_TAPE_PROTECTED_DATE = 1018,    // delete date of a write-protected tape, or its memo unreadable
  KAVO_E_TAPE_NOT_PROTECTABLE = 1020,   // a tape with a delete date, or new or pre-allocated
  KAVO_E_BAD_PROTECT_VALUE = 1021,      // write protection other than 0 or 1
  KAVO_E_BAD_MARKVIS = 1022,            // visual tag code outside -1 to 99999999
  KAVO_E_TAPE_BEING_RECORDED = 1034,
  KAVO_E_TAPE_BEING_PLAYED = 1035,
  KAVO_E_TAPE_READ_OR_LISTED = 1036,    // read by a recording client, or a list tape plays it
  KAVO_E_GUID_TEXT = 1044,              // a GUID that cannot be turned into text
  KAVO_E_UID_REMOTE = 1046,             // the UID of a tape of another computer
  KAVO_E_NO_HEADER_UID = 1047,          // the index file header holds no valid UID
  KAVO_E_BAD_GENRE = 1048,
  KAVO_E_BAD_SUBGENRE = 1049,
  KAVO_E_CAPTION_TOO_LONG = 4003,       // caption longer than 256 bytes
  KAVO_E_FOLDER_DEMO = 14018,           // the demo folder's tapes keep their attributes
  KAVO_E_GENRE_NOT_FOUND = 17001,       // no genre of that name in the genre file
  KAVO_E_SUBGENRE_NOT_FOUND = 17002,
  KAVO_E_NO_GENRE_CODES = 17003,        // the genre file lists no genre code
};

// ---------------------------------------------------------------------------
// Folder refresh
// ---------------------------------------------------------------------------
enum KavoRefreshErrorCode : DWORD {
  KAVO_E_FOLDER_UNUSED = 14017, // the folder ID names a free slot of the folder table
};

// ---------------------------------------------------------------------------
// Capsule copy and move
// ---------------------------------------------------------------------------
// Besides these: 1005 (target capsule list full), 1034 (being recorded),
// 1035 (being played), 1038 (password), 3010, 3011 (target in the demo or a
// read-only folder), 4004 (target folder's reservations full), 10007 (not
// enough room on the target's drive).
enum KavoCopyErrorCode : DWORD {
  KAVO_E_COPY_TARGET_UNKNOWN = 1015,   // the target cabinet does not exist
  KAVO_E_COPY_LIST_TAPE = 1039,        // a list tape cannot be moved on its own
  KAVO_E_COPY_RESERVE_PENDING = 1050,  // waiting for a timer recording in a state that forbids it
  KAVO_E_COPY_MOVIE_RENAME = 1054,     // the movie file could not be renamed
  KAVO_E_COPY_INDEX_RENAME = 1055,     // the index file could not be renamed
  KAVO_E_COPY_MOVIE_DELETED = 1056,    // a tape whose movie data was deleted cannot be copied
  KAVO_E_COPY_DAMAGED = 1057,          // a damaged tape cannot be copied
  KAVO_E_COPY_DEMO_TAPE = 1059,        // a tape of the demo folder cannot be moved away
  KAVO_E_COPY_LIST_NOT_COPIED = 2004,  // a list tape of a group could not be copied
  KAVO_E_COPY_CANCELLED = 2013,        // the progress callback asked to stop
  KAVO_E_COPY_BAD_COMPARISON = 11016,
};
