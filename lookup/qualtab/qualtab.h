// qualtab: the suite's tables of recording qualities, the machine model,
// regions and captions.
//
// The library reads three data files of the installation when it is loaded
// ("qualtab.tqi", "qualtab.mdi", "qualtab.str") and answers every question
// from memory. Every export returns a QualtabResult: 0 or more is the answer
// (or 0 for success when the answer goes to an out-parameter), a negative
// value is one of the QUALTAB_E_* codes below. Out-parameters and caller
// buffers are written only on success.
//
// Four families of quality codes, all plain integers:
//   TQ   tape quality: stored in each tape record; the number of a quality row
//   MQ   model quality: the user grades VL 0, LP 1, SP 2, HQ 3, SH 4
//   CQ   contents quality: the ContentsQuality column of the quality rows
//   SsxQ the quality code of capsule index files (plus fixed legacy codes)
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>

typedef int32_t QualtabResult;

// One row of the quality table, in the order of the keys of a "TQ%u" section.
typedef struct QualtabQualityRow {
  int32_t TapeQuality;
  int32_t SsxQuality;
  int32_t ContentsType;
  int32_t ContentsType_Detail; // 0 MPEG-1, 1 MPEG-2, 2 MPEG-4
  int32_t ContentsQuality;
  int32_t ModelQuality;
  int32_t IsVariableBitrate;
  int32_t MuxBitrate; // bits per second, as are the other rates
  int32_t MuxBitrate_Min;
  int32_t MuxBitrate_Max;
  int32_t VideoBitrate;
  int32_t AudioBitrate;
  int32_t AudioCh;
  int32_t AudioNumOfBit;
  int32_t AudioSamplingFreq;
  int32_t ImageHeight;
  int32_t ImageWidth;
  int32_t ImageColor;
  int32_t ColorStandard;
  int32_t FramerateCode;
  int32_t IsUsingQoz;
  int32_t EncodeType;
  int32_t Hardware;
} QualtabQualityRow;
static_assert(sizeof(QualtabQualityRow) == 23 * 4, "23 signed 32-bit columns, no padding");

// The model grades.
enum {
  QUALTAB_MQ_VL = 0,
  QUALTAB_MQ_LP = 1,
  QUALTAB_MQ_SP = 2,
  QUALTAB_MQ_HQ = 3,
  QUALTAB_MQ_SH = 4,
};

// Caller buffer sizes, terminator included.
#define QUALTAB_CAPTION_SIZE 64          // short and long captions
#define QUALTAB_EXP_SIZE 1024            // explanations
#define QUALTAB_REGION_NAME_SIZE 256     // region names
#define QUALTAB_MIXER_NAME_SIZE 256      // the mixer device name
#define QUALTAB_QUALITY_CAPTION_SIZE 86  // short caption, " MPEG%d", " " and a 15-character rate

// Result codes.
#define QUALTAB_E_NO_APP (-1)               // the library's application object does not exist
#define QUALTAB_E_NULL_ARGUMENT (-2)        // a null out-parameter or caller buffer
#define QUALTAB_E_NO_MODEL_TABLE (-71)
#define QUALTAB_E_NO_QUALITY_TABLE (-72)
#define QUALTAB_E_NO_CAPTION_TABLE (-73)
#define QUALTAB_E_QUALITY_EMPTY (-81)       // the quality table has no contents
#define QUALTAB_E_QUALITY_NO_ROWS (-82)
#define QUALTAB_E_MODEL_EMPTY (-83)
#define QUALTAB_E_NO_REGION_LIST (-84)
#define QUALTAB_E_NO_RECTQ_LIST (-85)
#define QUALTAB_E_NO_SIMULCONV_LIST (-86)
#define QUALTAB_E_NO_PLAY_BLOCK (-87)
#define QUALTAB_E_NO_REC_BLOCK (-88)
#define QUALTAB_E_CAPTION_EMPTY (-89)
// -90 to -99: the caption table lacks TQ_Short, TQ_Long, TQ_Exp, MQ_Short,
// MQ_Long, MQ_Exp, CQ_Short, CQ_Long, CQ_Exp, Region (in that order).
#define QUALTAB_E_NO_TQ_SHORT_LIST (-90)
#define QUALTAB_E_NO_REGION_NAMES (-99)
#define QUALTAB_E_BAD_TQ (-111)             // tape quality outside 0 to count - 1
#define QUALTAB_E_BAD_REGION_INDEX (-112)
#define QUALTAB_E_BAD_RECTQ_INDEX (-113)
#define QUALTAB_E_NO_TQ_FOR_MQ (-151)       // no row with this TapeQuality (to MQ)
#define QUALTAB_E_NO_ROW_TQ (-152)          // no row with this SsxQuality / TapeQuality / CQ (to TQ)
#define QUALTAB_E_NO_ROW_CQ (-153)          // no row with this TapeQuality (to CQ) or ContentsQuality
#define QUALTAB_E_NO_TQ_FOR_SSXQ (-154)
// -161 to -169: no caption with this identifier in MQ_Short, MQ_Long, MQ_Exp,
// TQ_Short, TQ_Long, TQ_Exp, CQ_Short, CQ_Long, CQ_Exp (in that order).
#define QUALTAB_E_NO_MQ_SHORT (-161)
#define QUALTAB_E_NO_REGION_NAME (-170)
#define QUALTAB_E_NO_SIMULCONV (-181)
#define QUALTAB_E_NO_PLAY_LEVEL (-191)
#define QUALTAB_E_NO_REC_LEVEL (-192)
#define QUALTAB_E_REGION_WRITE (-301)
#define QUALTAB_E_RELOAD (-400)
#define QUALTAB_E_BAD_MQ (-65535)

// SsxQ codes of legacy capsules that stand for no tape quality of this model.
#define QUALTAB_TQ_UNKNOWN 999999

// --- Quality rows: tq is the row number --------------------------------------
TAVISK_EXPORT QualtabResult QualtabGetContentsType(int tq);
TAVISK_EXPORT QualtabResult QualtabGetContentsTypeDetail(int tq);
TAVISK_EXPORT QualtabResult QualtabGetContentsQuality(int tq);
TAVISK_EXPORT QualtabResult QualtabGetModelQuality(int tq);
TAVISK_EXPORT QualtabResult QualtabIsHardWareEncode(int tq);
TAVISK_EXPORT QualtabResult QualtabGetImageColor(int tq);
TAVISK_EXPORT QualtabResult QualtabIsUsingQoz(int tq);
TAVISK_EXPORT QualtabResult QualtabGetMPEGType(int tq); // 1 MPEG-1, 2 MPEG-2, 4 MPEG-4, 0 other
TAVISK_EXPORT QualtabResult QualtabIsVBR(int tq);
TAVISK_EXPORT QualtabResult QualtabGetMuxBitrate(int tq);
TAVISK_EXPORT QualtabResult QualtabGetMuxBitrateMax(int tq);
TAVISK_EXPORT QualtabResult QualtabGetMuxBitrateMin(int tq);
TAVISK_EXPORT QualtabResult QualtabGetColorStandard(int tq);
TAVISK_EXPORT QualtabResult QualtabGetFpsCode(int tq);
TAVISK_EXPORT QualtabResult QualtabGetVideoBitrate(int tq);
TAVISK_EXPORT QualtabResult QualtabGetAudioBitrate(int tq);
TAVISK_EXPORT QualtabResult QualtabGetAudioCh(int tq);
TAVISK_EXPORT QualtabResult QualtabGetAudioBit(int tq);
TAVISK_EXPORT QualtabResult QualtabGetAudioSamplingFrequency(int tq);
TAVISK_EXPORT QualtabResult QualtabGetHardwareNameCodeFromTQ(int tq);
TAVISK_EXPORT QualtabResult QualtabGetTapeQualityNum(void);
TAVISK_EXPORT QualtabResult QualtabGetImageSize(int *height, int *width, int tq);
TAVISK_EXPORT QualtabResult QualtabGetTapeQualityInfo(int tq, QualtabQualityRow *out);

// --- The model ------------------------------------------------------------
TAVISK_EXPORT QualtabResult QualtabGetCountryCode(void);
TAVISK_EXPORT QualtabResult QualtabSetCountryCode(int region);
TAVISK_EXPORT QualtabResult QualtabGetLangID(int *out);
TAVISK_EXPORT QualtabResult QualtabGetModelCode(int *out);
TAVISK_EXPORT QualtabResult QualtabGetAvailableCountryNum(void);
TAVISK_EXPORT QualtabResult QualtabGetAvailableCountryCode(int index);
TAVISK_EXPORT QualtabResult QualtabGetAvailableTapeQualityNum(void);
TAVISK_EXPORT QualtabResult QualtabGetAvailableTapeQuality(int index);
TAVISK_EXPORT QualtabResult QualtabGetDefaultTapeQuality(void);
TAVISK_EXPORT QualtabResult QualtabCanSimulConv(int functionId);
TAVISK_EXPORT QualtabResult QualtabIs3DigitTypeRC(void);
TAVISK_EXPORT QualtabResult QualtabGet3DigitTypeRCChTimer(void);
TAVISK_EXPORT QualtabResult QualtabGetQvxcomGUID(GUID *out);
TAVISK_EXPORT QualtabResult QualtabGetTunerType(void);
TAVISK_EXPORT QualtabResult QualtabGetBilingualSupportType(void);
TAVISK_EXPORT QualtabResult QualtabCanVideoOut(void);
TAVISK_EXPORT QualtabResult QualtabCanPreviewWhenRecording(void);
TAVISK_EXPORT QualtabResult QualtabIsExistsQoz(void);
TAVISK_EXPORT QualtabResult QualtabGetHardwareNameCodeFromModel(void);
TAVISK_EXPORT QualtabResult QualtabGetMixerDeviceName(char *out);
TAVISK_EXPORT QualtabResult QualtabGetColorStandardFromModel(void);
TAVISK_EXPORT QualtabResult QualtabGetDecordLv(int tq);
TAVISK_EXPORT QualtabResult QualtabGetDecordLvWhenRecording(int tqPlay, int tqRec);
TAVISK_EXPORT QualtabResult QualtabReload(void);

// --- Conversions ------------------------------------------------------------
TAVISK_EXPORT QualtabResult QualtabTQtoSsxQ(int tq);
TAVISK_EXPORT QualtabResult QualtabTQtoCQ(int tq);
TAVISK_EXPORT QualtabResult QualtabTQtoMQ(int tq);
TAVISK_EXPORT QualtabResult QualtabSsxQtoTQ(int ssxq);
TAVISK_EXPORT QualtabResult QualtabSsxQtoCQ(int ssxq);
TAVISK_EXPORT QualtabResult QualtabSsxQtoMQ(int ssxq);
TAVISK_EXPORT QualtabResult QualtabMQtoTQ(int mq);
TAVISK_EXPORT QualtabResult QualtabMQtoSSXQ(int mq);

// --- Captions: buf is the caller's buffer (sizes above) ----------------------
TAVISK_EXPORT QualtabResult QualtabGetCaptionFromMQ(char *buf, int mq);
TAVISK_EXPORT QualtabResult QualtabGetCaptionLongFromMQ(char *buf, int mq);
TAVISK_EXPORT QualtabResult QualtabGetCaptionExpFromMQ(char *buf, int mq);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionFromMQ(char *buf, int mq);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionWithTypeFromMQ(char *buf, int mq);

TAVISK_EXPORT QualtabResult QualtabGetCaptionSH(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionLongSH(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionExpSH(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionSH(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionWithTypeSH(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionHQ(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionLongHQ(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionExpHQ(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionHQ(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionWithTypeHQ(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionSP(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionLongSP(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionExpSP(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionSP(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionWithTypeSP(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionLP(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionLongLP(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionExpLP(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionLP(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionWithTypeLP(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionVL(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionLongVL(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetCaptionExpVL(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionVL(char *buf);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionWithTypeVL(char *buf);

TAVISK_EXPORT QualtabResult QualtabGetCaptionFromTQ(char *buf, int tq);
TAVISK_EXPORT QualtabResult QualtabGetCaptionLongFromTQ(char *buf, int tq);
TAVISK_EXPORT QualtabResult QualtabGetCaptionExpFromTQ(char *buf, int tq);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionFromTQ(char *buf, int tq);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionWithTypeFromTQ(char *buf, int tq);

TAVISK_EXPORT QualtabResult QualtabGetCaptionFromCQ(char *buf, int cq);
TAVISK_EXPORT QualtabResult QualtabGetCaptionLongFromCQ(char *buf, int cq);
TAVISK_EXPORT QualtabResult QualtabGetCaptionExpFromCQ(char *buf, int cq);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionFromCQ(char *buf, int cq);
TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionWithTypeFromCQ(char *buf, int cq);

TAVISK_EXPORT QualtabResult QualtabGetCountryName(char *buf, int region);
