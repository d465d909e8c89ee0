// The exports of qualtab: each checks that the application object and the
// tables it needs exist, then answers from them.
#include "lookup/qualtab/qualtab.h"

#include "lookup/qualtab/app.h"

#include "platform/kernel/kernel.h"

#include <cstring>
#include <memory>
#include <mutex>

using qualtab::CaptionKind;
using qualtab::CodeFamily;
using qualtab::CQualtabApp;

namespace {

// Answers the exported calls from a single application object that is built and loaded once.
// DllMain triggers that at load; if it has not run yet, check() does so through app() and
// attachLibrary(). Exports of one quality column go through rowAnswer(), plain model values
// through modelAnswer(), and captions through captionOf() or qualityCaptionOf(); the others run
// check() and then ask the application object or a table directly. Numbers and error codes share
// the return value, while strings, structures and pairs leave through pointers that are tested for
// null first. DllMain deletes the object at process detach.
CQualtabApp *TheApp = nullptr;
// Never reset, neither by a failed load nor by the detach, so the process gets one load through
// attachLibrary() and no second one.
std::once_flag AttachOnce;
bool AttachFailed = false;

// Builds the application object and loads the tables, once per process;
// false (after a message box says why) refuses the library.
bool attachLibrary() {
  // Concurrent first callers wait here until the load has finished. A false loadAll() still ends
  // the lambda normally, which counts as done: later calls neither try again nor show the message
  // box again, they just find AttachFailed set.
  std::call_once(AttachOnce, [] {
    auto App = std::make_unique<CQualtabApp>();
    if (!App->loadAll()) {
      AttachFailed = true;
      return;
    }
    // Published only after all three tables loaded, so an object that failed to load is destroyed
    // by the unique_ptr and never seen by an export. From here on the raw pointer owns the object,
    // and DllMain deletes it.
    TheApp = App.release();
  });
  return !AttachFailed;
}

// The application object. A program that links the library may call it
// before any load hook ran; the first call then loads the tables.
CQualtabApp *app() {
  // The result can be ignored, because a failed load leaves TheApp null and check() turns that
  // into QUALTAB_E_NO_APP.
  attachLibrary();
  return TheApp;
}

// One bit per table, so needs combine with |: NeedModel | NeedQuality is 3, and check() tests each
// bit by itself.
enum Need : unsigned { NeedModel = 1, NeedQuality = 2, NeedCaptions = 4 };

// 0 when the application object and the tables in Needs exist.
QualtabResult check(unsigned Needs) {
  // Must come first: it may run the first load, and the tests below dereference TheApp. Those
  // tests cover the table objects and not their contents, which freeAll() resets while the objects
  // stay. If several tables are absent, the model is reported before the quality table and that
  // before the captions.
  if (!app())
    return QUALTAB_E_NO_APP;
  if ((Needs & NeedModel) && !TheApp->Model)
    return QUALTAB_E_NO_MODEL_TABLE;
  if ((Needs & NeedQuality) && !TheApp->Quality)
    return QUALTAB_E_NO_QUALITY_TABLE;
  if ((Needs & NeedCaptions) && !TheApp->Captions)
    return QUALTAB_E_NO_CAPTION_TABLE;
  return 0;
}

// One column of quality row Tq.
template <class Pick> QualtabResult rowAnswer(int Tq, Pick PickColumn) {
  // Any nonzero result of check() ends the call, whereas row() signals failure with a negative
  // value.
  if (QualtabResult R = check(NeedQuality))
    return R;
  const QualtabQualityRow *Row;
  if (QualtabResult R = TheApp->Quality->row(Tq, &Row); R < 0)
    return R;
  // The picked value becomes the export's own return value. A lambda that delivers its data
  // through a captured pointer returns 0 instead, as in QualtabGetTapeQualityInfo.
  return PickColumn(*Row);
}

// One value of the model table.
template <class Pick> QualtabResult modelAnswer(Pick PickValue) {
  if (QualtabResult R = check(NeedModel))
    return R;
  // Fetched anew on each call, because a reload replaces the contents; a pointer kept from an
  // earlier call could refer to freed data. Null here means that the table object exists but holds
  // nothing.
  const qualtab::ModelContents *M = TheApp->Model->contents();
  if (!M)
    return QUALTAB_E_MODEL_EMPTY;
  return PickValue(*M);
}

// Shared by the caption exports of all three families and by those of the fixed grades, which pass
// a constant Mq code. The null test precedes check(), so a call with a null Buf does not start the
// first load.
QualtabResult captionOf(CodeFamily Family, CaptionKind Kind, int Code, char *Buf) {
  if (!Buf)
    return QUALTAB_E_NULL_ARGUMENT;
  // Mq needs the captions alone (4); Tq and Cq need the quality table as well (4 | 2 = 6).
  unsigned Needs = NeedCaptions | (Family == CodeFamily::Mq ? 0u : unsigned(NeedQuality));
  if (QualtabResult R = check(Needs))
    return R;
  return TheApp->caption(Family, Kind, Code, Buf);
}

QualtabResult qualityCaptionOf(CodeFamily Family, bool WithType, int Code, char *Buf) {
  if (!Buf)
    return QUALTAB_E_NULL_ARGUMENT;
  // Here the quality table is needed for every family, and Mq adds the model table: 4 | 2 | 1 = 7
  // against 6 for Tq and Cq.
  unsigned Needs = NeedCaptions | NeedQuality | (Family == CodeFamily::Mq ? unsigned(NeedModel) : 0u);
  if (QualtabResult R = check(Needs))
    return R;
  return TheApp->qualityCaption(Family, WithType, Code, Buf);
}

} // namespace

// --- Library load and unload -------------------------------------------------

TAVISK_EXPORT BOOL DllMain(HINSTANCE Instance, DWORD Reason, LPVOID Reserved) {
  // FALSE at process attach makes the load of the library fail, so a program that loads it at run
  // time gets no handle when the data files could not be loaded.
  if (Reason == DLL_PROCESS_ATTACH)
    return attachLibrary() ? TRUE : FALSE;
  if (Reason == DLL_PROCESS_DETACH) {
    // After a failed load TheApp is null and the delete does nothing. Clearing the pointer makes a
    // later call answer QUALTAB_E_NO_APP, since AttachOnce stops app() from building a new object.
    delete TheApp;
    TheApp = nullptr;
  }
  return TRUE;
}

// --- Quality rows ------------------------------------------------------------

#define QUALTAB_ROW_EXPORT(Name, Expr)                                                            \
  TAVISK_EXPORT QualtabResult Name(int tq) {                                                      \
    return rowAnswer(tq, [](const QualtabQualityRow &Row) -> QualtabResult { return Expr; });    \
  }

// Each Expr is pasted into a lambda that captures nothing and whose parameter is called Row, so an
// entry can use Row and names of namespace scope but not the export's tq. The MPEG type is no
// column of its own; it is derived from ContentsType_Detail.
QUALTAB_ROW_EXPORT(QualtabGetContentsType, Row.ContentsType)
QUALTAB_ROW_EXPORT(QualtabGetContentsTypeDetail, Row.ContentsType_Detail)
QUALTAB_ROW_EXPORT(QualtabGetContentsQuality, Row.ContentsQuality)
QUALTAB_ROW_EXPORT(QualtabGetModelQuality, Row.ModelQuality)
QUALTAB_ROW_EXPORT(QualtabIsHardWareEncode, Row.EncodeType)
QUALTAB_ROW_EXPORT(QualtabGetImageColor, Row.ImageColor)
QUALTAB_ROW_EXPORT(QualtabIsUsingQoz, Row.IsUsingQoz)
QUALTAB_ROW_EXPORT(QualtabGetMPEGType, qualtab::mpegTypeOfDetail(Row.ContentsType_Detail))
QUALTAB_ROW_EXPORT(QualtabIsVBR, Row.IsVariableBitrate)
QUALTAB_ROW_EXPORT(QualtabGetMuxBitrate, Row.MuxBitrate)
QUALTAB_ROW_EXPORT(QualtabGetMuxBitrateMax, Row.MuxBitrate_Max)
QUALTAB_ROW_EXPORT(QualtabGetMuxBitrateMin, Row.MuxBitrate_Min)
QUALTAB_ROW_EXPORT(QualtabGetColorStandard, Row.ColorStandard)
QUALTAB_ROW_EXPORT(QualtabGetFpsCode, Row.FramerateCode)
QUALTAB_ROW_EXPORT(QualtabGetVideoBitrate, Row.VideoBitrate)
QUALTAB_ROW_EXPORT(QualtabGetAudioBitrate, Row.AudioBitrate)
QUALTAB_ROW_EXPORT(QualtabGetAudioCh, Row.AudioCh)
QUALTAB_ROW_EXPORT(QualtabGetAudioBit, Row.AudioNumOfBit)
QUALTAB_ROW_EXPORT(QualtabGetAudioSamplingFrequency, Row.AudioSamplingFreq)
QUALTAB_ROW_EXPORT(QualtabGetHardwareNameCodeFromTQ, Row.Hardware)

TAVISK_EXPORT QualtabResult QualtabGetTapeQualityNum(void) {
  if (QualtabResult R = check(NeedQuality))
    return R;
  return TheApp->Quality->rowCount();
}

TAVISK_EXPORT QualtabResult QualtabGetImageSize(int *height, int *width, int tq) {
  if (!height || !width)
    return QUALTAB_E_NULL_ARGUMENT;
  const QualtabQualityRow *Found = nullptr;
  // rowAnswer() returns a single number, but two columns are wanted. The lambda therefore hands
  // out the row's address and returns 0, and a negative R leaves height and width unwritten. Found
  // points to the row rowAnswer() looked up, so it is used at once and not kept.
  QualtabResult R = rowAnswer(tq, [&Found](const QualtabQualityRow &Row) {
    Found = &Row;
    return 0;
  });
  if (R < 0)
    return R;
  *height = Found->ImageHeight;
  *width = Found->ImageWidth;
  return 0;
}

TAVISK_EXPORT QualtabResult QualtabGetTapeQualityInfo(int tq, QualtabQualityRow *out) {
  if (!out)
    return QUALTAB_E_NULL_ARGUMENT;
  // The caller gets a copy of the whole row, written only once the row was found.
  return rowAnswer(tq, [out](const QualtabQualityRow &Row) {
    *out = Row;
    return 0;
  });
}

// --- The model ---------------------------------------------------------------

#define QUALTAB_MODEL_EXPORT(Name, Expr)                                                          \
  TAVISK_EXPORT QualtabResult Name(void) {                                                        \
    return modelAnswer([](const qualtab::ModelContents &M) -> QualtabResult { return Expr; });   \
  }

// As with the row exports, Expr sees only its lambda's parameter, here M. The region is read from
// memory, so QualtabGetCountryCode follows QualtabSetCountryCode without a reload.
QUALTAB_MODEL_EXPORT(QualtabGetCountryCode, M.RegionNo)
QUALTAB_MODEL_EXPORT(QualtabIs3DigitTypeRC, M.Is3DigitType)
QUALTAB_MODEL_EXPORT(QualtabGet3DigitTypeRCChTimer, M.ThreeDigitChTimer)
QUALTAB_MODEL_EXPORT(QualtabGetTunerType, M.TunerType)
QUALTAB_MODEL_EXPORT(QualtabGetBilingualSupportType, M.BilingualSupportType)
QUALTAB_MODEL_EXPORT(QualtabCanVideoOut, M.CanVideoOut)
QUALTAB_MODEL_EXPORT(QualtabCanPreviewWhenRecording, M.CanPreviewWhenRecording)
QUALTAB_MODEL_EXPORT(QualtabIsExistsQoz, M.HasQoz ? 1 : 0)
QUALTAB_MODEL_EXPORT(QualtabGetHardwareNameCodeFromModel, M.Hardware)

TAVISK_EXPORT QualtabResult QualtabSetCountryCode(int region) {
  if (QualtabResult R = check(NeedModel))
    return R;
  // storeRegion() updates the loaded table and the model file. Another process keeps its old
  // region until it calls QualtabReload, which compares its own value with the file.
  return TheApp->storeRegion(region);
}

// The value leaves through out and the return value carries only the status, so no language value
// can be mistaken for an error code.
TAVISK_EXPORT QualtabResult QualtabGetLangID(int *out) {
  if (!out)
    return QUALTAB_E_NULL_ARGUMENT;
  return modelAnswer([out](const qualtab::ModelContents &M) {
    *out = M.Language;
    return 0;
  });
}

TAVISK_EXPORT QualtabResult QualtabGetModelCode(int *out) {
  if (!out)
    return QUALTAB_E_NULL_ARGUMENT;
  // Goes through out for the same reason as the language: the cast may yield any int, negative
  // ones included.
  return modelAnswer([out](const qualtab::ModelContents &M) {
    *out = static_cast<int>(M.ModelCode);
    return 0;
  });
}

TAVISK_EXPORT QualtabResult QualtabGetQvxcomGUID(GUID *out) {
  if (!out)
    return QUALTAB_E_NULL_ARGUMENT;
  return modelAnswer([out](const qualtab::ModelContents &M) {
    *out = M.CapgraphGuid;
    return 0;
  });
}

TAVISK_EXPORT QualtabResult QualtabGetMixerDeviceName(char *out) {
  if (!out)
    return QUALTAB_E_NULL_ARGUMENT;
  return modelAnswer([out](const qualtab::ModelContents &M) {
    // There is no length parameter: out must have room for the name and its terminator,
    // M.MixerDevice.size() + 1 bytes.
    std::memcpy(out, M.MixerDevice.c_str(), M.MixerDevice.size() + 1);
    return 0;
  });
}

TAVISK_EXPORT QualtabResult QualtabGetAvailableCountryNum(void) {
  if (QualtabResult R = check(NeedModel))
    return R;
  // This and the exports down to QualtabGetColorStandardFromModel skip modelAnswer() and return
  // what the table's method returns, error codes included.
  return TheApp->Model->regionCount();
}

TAVISK_EXPORT QualtabResult QualtabGetAvailableCountryCode(int index) {
  if (QualtabResult R = check(NeedModel))
    return R;
  return TheApp->Model->regionAt(index);
}

TAVISK_EXPORT QualtabResult QualtabGetAvailableTapeQualityNum(void) {
  if (QualtabResult R = check(NeedModel))
    return R;
  return TheApp->Model->recTqCount();
}

TAVISK_EXPORT QualtabResult QualtabGetAvailableTapeQuality(int index) {
  if (QualtabResult R = check(NeedModel))
    return R;
  return TheApp->Model->recTqAt(index);
}

TAVISK_EXPORT QualtabResult QualtabGetDefaultTapeQuality(void) {
  if (QualtabResult R = check(NeedModel))
    return R;
  return TheApp->Model->defaultTq();
}

TAVISK_EXPORT QualtabResult QualtabCanSimulConv(int functionId) {
  if (QualtabResult R = check(NeedModel))
    return R;
  return TheApp->Model->simulConvPermit(functionId);
}

TAVISK_EXPORT QualtabResult QualtabGetColorStandardFromModel(void) {
  if (QualtabResult R = check(NeedModel))
    return R;
  return TheApp->Model->colorStandard();
}

TAVISK_EXPORT QualtabResult QualtabGetDecordLv(int tq) {
  // Both tables are required (1 | 2 = 3), and the same holds for the variant used while recording.
  if (QualtabResult R = check(NeedModel | NeedQuality))
    return R;
  return TheApp->decodeLevel(tq);
}

TAVISK_EXPORT QualtabResult QualtabGetDecordLvWhenRecording(int tqPlay, int tqRec) {
  if (QualtabResult R = check(NeedModel | NeedQuality))
    return R;
  return TheApp->decodeLevelWhenRecording(tqPlay, tqRec);
}

TAVISK_EXPORT QualtabResult QualtabReload(void) {
  // No table is asked for, since the reload fills them itself; only the application object must
  // exist. A process whose first load failed therefore gets QUALTAB_E_NO_APP here and cannot
  // recover by reloading.
  if (QualtabResult R = check(0))
    return R;
  // Returns 0 without touching the tables when the region in the file equals the loaded one.
  // Otherwise, or when the model contents are empty, all three tables are freed before they are
  // loaded again, so after QUALTAB_E_RELOAD the old data is gone.
  return TheApp->reloadIfRegionChanged();
}

// --- Conversions -------------------------------------------------------------

#define QUALTAB_CONVERT_EXPORT(Name, Needs, Method)                                               \
  TAVISK_EXPORT QualtabResult Name(int code) {                                                    \
    if (QualtabResult R = check(Needs))                                                           \
      return R;                                                                                   \
    return TheApp->Method(code);                                                                  \
  }

// Needs is pasted into check() and Method is called on the application object. Only the two
// conversions from MQ ask for the model table as well.
QUALTAB_CONVERT_EXPORT(QualtabTQtoSsxQ, NeedQuality, tqToSsxq)
QUALTAB_CONVERT_EXPORT(QualtabTQtoCQ, NeedQuality, tqToCq)
QUALTAB_CONVERT_EXPORT(QualtabTQtoMQ, NeedQuality, tqToMq)
QUALTAB_CONVERT_EXPORT(QualtabSsxQtoTQ, NeedQuality, ssxqToTq)
QUALTAB_CONVERT_EXPORT(QualtabSsxQtoCQ, NeedQuality, ssxqToCq)
QUALTAB_CONVERT_EXPORT(QualtabSsxQtoMQ, NeedQuality, ssxqToMq)
QUALTAB_CONVERT_EXPORT(QualtabMQtoTQ, NeedModel | NeedQuality, mqToTq)
QUALTAB_CONVERT_EXPORT(QualtabMQtoSSXQ, NeedModel | NeedQuality, mqToSsxq)

// --- Captions ----------------------------------------------------------------

#define QUALTAB_CAPTION_EXPORTS(Suffix, Family)                                                   \
  TAVISK_EXPORT QualtabResult QualtabGetCaptionFrom##Suffix(char *buf, int code) {                \
    return captionOf(Family, CaptionKind::Short, code, buf);                                      \
  }                                                                                               \
  TAVISK_EXPORT QualtabResult QualtabGetCaptionLongFrom##Suffix(char *buf, int code) {            \
    return captionOf(Family, CaptionKind::Long, code, buf);                                       \
  }                                                                                               \
  TAVISK_EXPORT QualtabResult QualtabGetCaptionExpFrom##Suffix(char *buf, int code) {             \
    return captionOf(Family, CaptionKind::Exp, code, buf);                                        \
  }                                                                                               \
  TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionFrom##Suffix(char *buf, int code) {         \
    return qualityCaptionOf(Family, false, code, buf);                                            \
  }                                                                                               \
  TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionWithTypeFrom##Suffix(char *buf, int code) { \
    return qualityCaptionOf(Family, true, code, buf);                                             \
  }

QUALTAB_CAPTION_EXPORTS(MQ, CodeFamily::Mq)
QUALTAB_CAPTION_EXPORTS(TQ, CodeFamily::Tq)
QUALTAB_CAPTION_EXPORTS(CQ, CodeFamily::Cq)

#define QUALTAB_GRADE_EXPORTS(Grade, GradeCode)                                                          \
  TAVISK_EXPORT QualtabResult QualtabGetCaption##Grade(char *buf) {                               \
    return captionOf(CodeFamily::Mq, CaptionKind::Short, GradeCode, buf);                                \
  }                                                                                               \
  TAVISK_EXPORT QualtabResult QualtabGetCaptionLong##Grade(char *buf) {                           \
    return captionOf(CodeFamily::Mq, CaptionKind::Long, GradeCode, buf);                                 \
  }                                                                                               \
  TAVISK_EXPORT QualtabResult QualtabGetCaptionExp##Grade(char *buf) {                            \
    return captionOf(CodeFamily::Mq, CaptionKind::Exp, GradeCode, buf);                                  \
  }                                                                                               \
  TAVISK_EXPORT QualtabResult QualtabGetQualityCaption##Grade(char *buf) {                        \
    return qualityCaptionOf(CodeFamily::Mq, false, GradeCode, buf);                                      \
  }                                                                                               \
  TAVISK_EXPORT QualtabResult QualtabGetQualityCaptionWithType##Grade(char *buf) {                \
    return qualityCaptionOf(CodeFamily::Mq, true, GradeCode, buf);                                       \
  }

QUALTAB_GRADE_EXPORTS(SH, QUALTAB_MQ_SH)
QUALTAB_GRADE_EXPORTS(HQ, QUALTAB_MQ_HQ)
QUALTAB_GRADE_EXPORTS(SP, QUALTAB_MQ_SP)
QUALTAB_GRADE_EXPORTS(LP, QUALTAB_MQ_LP)
QUALTAB_GRADE_EXPORTS(VL, QUALTAB_MQ_VL)

TAVISK_EXPORT QualtabResult QualtabGetCountryName(char *buf, int region) {
  if (!buf)
    return QUALTAB_E_NULL_ARGUMENT;
  // Only the captions are needed, so a region's name can be asked for whichever region the model
  // is set to.
  if (QualtabResult R = check(NeedCaptions))
    return R;
  return TheApp->countryName(buf, region);
}
