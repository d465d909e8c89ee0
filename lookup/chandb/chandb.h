// chandb: the user's channel table (CHANNEL.SDB) and the conversions between
// channel-table entries and the database's 16-bit channel IDs.
//
// Every export returns a ChandbResult: 0 on success or a negative CHANDB_E_*
// code. Out-parameters are written only on success unless an export says
// otherwise.
//
// Channel IDs: a terrestrial or cable channel of the region's scheme, or one
// of the external inputs 101 (digital), 102 (rear analog), 103 (front analog).
#pragma once

#include "platform/kernel/types.h"

#include <cstddef>
#include <cstdint>

typedef int ChandbResult;

// A handle from CHANDB_Open; its first four bytes are the tag "ORVO".
typedef void *ChandbHandle;

#define CHANDB_RECORD_VERSION 1
#define CHANDB_CAPTION_SIZE 256
#define CHANDB_MAX_CHANNELS 128 // entries read from and written to the file

// One channel-table entry, provided by the caller.
typedef struct ChandbChannel {
  uint16_t Version;  // CHANDB_RECORD_VERSION
  uint16_t Reserved; // not kept
  uint16_t Field3;   // kept and written back unchanged
  uint16_t Band;     // 0 terrestrial, 1 cable, 3 a further band of region 1, 100-102 external inputs
  uint16_t Channel;  // within the band; 0 for the external inputs
  uint16_t Functions; // bit k: the entry takes part in function k
  uint16_t Button;    // remote-control button, 0 for none
  char Caption[CHANDB_CAPTION_SIZE];  // no ',', CR or LF
  char Caption2[CHANDB_CAPTION_SIZE]; // no CR or LF
} ChandbChannel;
static_assert(offsetof(ChandbChannel, Button) == 12, "seven 16-bit fields");
static_assert(offsetof(ChandbChannel, Caption) == 14, "captions follow the fields");
static_assert(sizeof(ChandbChannel) == 14 + 2 * CHANDB_CAPTION_SIZE, "no padding");

// Source kinds.
#define CHANDB_SOURCE_TUNER 1
#define CHANDB_SOURCE_REAR 2    // rear analog video input (band 100, ID 102)
#define CHANDB_SOURCE_FRONT 4   // front analog video input (band 101, ID 103)
#define CHANDB_SOURCE_DIGITAL 256 // digital (DV) input (band 102, ID 101)

// A video source, provided by the caller.
typedef struct ChandbSourceCaps {
  uint16_t Version;       // CHANDB_RECORD_VERSION
  uint16_t ColorStandard; // 0 NTSC, 1 PAL, 2 SECAM
  uint16_t SourceKinds;   // a mask when filled in, a single kind when passed in
} ChandbSourceCaps;
static_assert(sizeof(ChandbSourceCaps) == 6, "three 16-bit fields");

// Result codes.
#define CHANDB_E_ARGUMENT (-1)      // null argument, record version not 1, unknown source kind,
                                    // input index 0, or a caption that would break the file
#define CHANDB_E_MEMORY (-2)
#define CHANDB_E_READ (-3)          // the channel file cannot be read or written, or its version is not 2
#define CHANDB_E_HANDLE (-4)        // not a handle
#define CHANDB_E_RANGE (-5)         // index out of range, empty table, end of the enumeration,
                                    // no caption for a source kind
#define CHANDB_E_NOT_SET_UP (-6)    // no area setup program, resource library, input table or input
#define CHANDB_E_MISSING (-7)       // the area setup program or the channel file does not exist
#define CHANDB_E_START (-8)         // the area setup program (or input-switch object) cannot be started
#define CHANDB_E_SET_RANGE (-9)     // index out of range for CHANDB_SetChannelAt
#define CHANDB_E_NOT_CONVERTIBLE (-10)
#define CHANDB_E_INPUT_SWITCH (-11)
#define CHANDB_E_NO_HARDWARE (-12)
#define CHANDB_E_COM (-13)

// --- The channel table --------------------------------------------------------
TAVISK_EXPORT ChandbResult CHANDB_Open(ChandbHandle *handle);
TAVISK_EXPORT ChandbResult CHANDB_Close(ChandbHandle handle);
TAVISK_EXPORT ChandbResult CHANDB_WriteClose(ChandbHandle handle);
TAVISK_EXPORT ChandbResult CHANDB_GetFirstChannel(ChandbHandle handle, ChandbChannel *channel);
TAVISK_EXPORT ChandbResult CHANDB_GetNextChannel(ChandbHandle handle, ChandbChannel *channel);
TAVISK_EXPORT ChandbResult CHANDB_GetChannelAt(ChandbHandle handle, int index, ChandbChannel *channel);
TAVISK_EXPORT ChandbResult CHANDB_SetChannelAt(ChandbHandle handle, int index, const ChandbChannel *channel);
TAVISK_EXPORT ChandbResult CHANDB_InsertChannelAt(ChandbHandle handle, int index,
                                                  const ChandbChannel *channel);
TAVISK_EXPORT ChandbResult CHANDB_RemoveChannelAt(ChandbHandle handle, int index);
TAVISK_EXPORT ChandbResult CHANDB_AddChannel(ChandbHandle handle, const ChandbChannel *channel);
TAVISK_EXPORT ChandbResult CHANDB_GetChannelSize(ChandbHandle handle, int *size);
TAVISK_EXPORT ChandbResult CHANDB_GetFuncONSize(ChandbHandle handle, uint16_t mask, int *size);

// --- Channel IDs --------------------------------------------------------------
TAVISK_EXPORT ChandbResult CHANDB_CHANDBtoKavo(uint16_t channel, uint16_t band, uint16_t *id);
TAVISK_EXPORT ChandbResult CHANDB_KavotoCHANDB(uint16_t id, uint16_t *channel, uint16_t *band);
TAVISK_EXPORT ChandbResult CHANDB_IsAirForKavo(uint16_t id);
TAVISK_EXPORT ChandbResult CHANDB_IsCableForKavo(uint16_t id);
TAVISK_EXPORT ChandbResult CHANDB_IsExInputForKavo(uint16_t id);
TAVISK_EXPORT ChandbResult CHANDB_GetChRange(uint16_t band, uint16_t *lowest, uint16_t *highest);
TAVISK_EXPORT ChandbResult CHANDB_ExInputtoKavo(const ChandbSourceCaps *source, uint16_t *id);
TAVISK_EXPORT ChandbResult CHANDB_Get1stKavofromChannelSDB(uint16_t *id);

// --- Captions: written into text cut to length - 1 characters ---------------
TAVISK_EXPORT ChandbResult CHANDB_KavotoCaption(uint16_t id, char *text, int length);
TAVISK_EXPORT ChandbResult CHANDB_KavotoCaptionfromChannelSDB(uint16_t id, char *text, int length);
TAVISK_EXPORT ChandbResult CHANDB_KavotoShortCaption(uint16_t id, char *text, int length);

// --- Sources and capture inputs -----------------------------------------------
TAVISK_EXPORT ChandbResult CHANDB_GetSourceCaps(uint16_t reserved, ChandbSourceCaps *source);
TAVISK_EXPORT ChandbResult CHANDB_GetSourceCaption(uint16_t reserved, const ChandbSourceCaps *source,
                                                   char *text, int length);
TAVISK_EXPORT ChandbResult CHANDB_KavotoInputIndex(uint16_t id, uint16_t *index);
TAVISK_EXPORT ChandbResult CHANDB_KavotoInputType(uint16_t id, int *type);
TAVISK_EXPORT ChandbResult CHANDB_InputIndextoKavo(uint16_t index, uint16_t *id);
TAVISK_EXPORT ChandbResult CHANDB_InputTypetoKavo(int type, uint16_t *id);
