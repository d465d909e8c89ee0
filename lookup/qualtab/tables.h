// The three in-memory tables of qualtab and the questions each answers alone.
//
// Each table object lives as long as the library; its contents are built by
// loading (table_loader.cpp) and dropped by unloading or reloading. A table
// without contents answers every question with its "no contents" code. Every
// failing answer is also remembered as the table's last result.
#pragma once

#include "lookup/qualtab/qualtab.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qualtab {

// --- Quality table (qualtab.tqi) -------------------------------------------

struct QualityContents {
  std::string Version;
  std::string Date;
  std::vector<QualtabQualityRow> Rows; // row n is section "TQ%u" n
};

class TQInfoTbl {
public:
  std::unique_ptr<QualityContents> Contents;
  std::string Path;
  QualtabResult LastResult = 0;

  // The row numbered Tq: -81, -82 or -111 when there is none.
  QualtabResult row(int Tq, const QualtabQualityRow **Out);
  // The first row whose column holds Value: -81, -82, or NotFound.
  QualtabResult findByTapeQuality(int Value, QualtabResult NotFound, const QualtabQualityRow **Out);
  QualtabResult findBySsxQuality(int Value, QualtabResult NotFound, const QualtabQualityRow **Out);
  QualtabResult findByContentsQuality(int Value, QualtabResult NotFound,
                                      const QualtabQualityRow **Out);
  QualtabResult rowCount();

  QualtabResult fail(QualtabResult Code) { return LastResult = Code; }

private:
  QualtabResult findBy(int32_t QualtabQualityRow::*Column, int Value, QualtabResult NotFound,
                       const QualtabQualityRow **Out);
};

// MPEG type of a ContentsType_Detail value: 1, 2, 4, or 0.
int mpegTypeOfDetail(int32_t Detail);

// --- Model table (qualtab.mdi) ---------------------------------------------

struct SimulConvEntry {
  int32_t FunctionId;
  int32_t Permit;
};

struct DecodeBorder {
  int32_t Lower;
  int32_t Upper;
  int32_t DecodeLv;
};

struct DecodeBlock {
  int32_t IsVariable = 0;
  int32_t VariableMode = 0;
  std::vector<DecodeBorder> Rows; // searched in file order
};

struct RecTqList {
  int32_t DefaultTq = 0;
  std::vector<int32_t> Qualities;
};

// A list is absent (nullopt) only in contents built without it; loading
// always builds every list, empty when its count is 0.
struct ModelContents {
  std::string Version;
  std::string Date;
  uint32_t ModelCode = 0;
  int32_t RegionNo = 0;
  int32_t Language = 0;
  std::optional<std::vector<int32_t>> Regions;
  std::optional<RecTqList> RecTq;
  std::optional<std::vector<SimulConvEntry>> SimulConv;
  std::optional<DecodeBlock> Play;
  std::optional<DecodeBlock> Rec;
  int32_t Is3DigitType = 0;
  int32_t ThreeDigitChTimer = 0;
  GUID CapgraphGuid{};
  int32_t TunerType = 0;
  int32_t BilingualSupportType = 0;
  int32_t CanVideoOut = 0;
  int32_t CanPreviewWhenRecording = 0;
  bool HasQoz = false;
  int32_t Hardware = 0;
  std::string MixerDevice;
  int32_t ColorStandard = 0; // 0: follows from the region
};

class ModelInfoTbl {
public:
  std::unique_ptr<ModelContents> Contents;
  std::string Path;
  QualtabResult LastResult = 0;

  // The contents, or null after remembering -83.
  const ModelContents *contents();
  QualtabResult regionAt(int Index);
  QualtabResult regionCount();
  QualtabResult recTqAt(int Index);
  QualtabResult recTqCount();
  QualtabResult defaultTq();
  QualtabResult simulConvPermit(int FunctionId);
  // Decode level of the first border row containing Cq (bounds inclusive).
  QualtabResult playDecodeLevel(int Cq);
  QualtabResult recDecodeLevel(int Cq);
  QualtabResult recVariableMode();
  QualtabResult colorStandard();

  QualtabResult fail(QualtabResult Code) { return LastResult = Code; }
};

// The analog video standard bit of a region number; 0 when none is known.
int32_t colorStandardOfRegion(int32_t Region);

// --- Caption table (qualtab.str) -------------------------------------------

enum class CaptionList {
  TqShort,
  TqLong,
  TqExp,
  MqShort,
  MqLong,
  MqExp,
  CqShort,
  CqLong,
  CqExp,
  Region,
};
constexpr size_t CaptionListCount = 10;

struct CaptionListInfo {
  const char *Section;
  const char *IdKey; // "ID%u" or "No%u"
  size_t Width;      // text buffer width, terminator included
  QualtabResult Missing;
  QualtabResult NotFound;
};
// In CaptionList order, which is also the order of loading.
extern const std::array<CaptionListInfo, CaptionListCount> CaptionLists;

struct QualtabCaption {
  int32_t Id;
  std::string Text; // at most Width - 1 bytes
};

struct CaptionContents {
  std::string Version;
  std::string Date;
  std::array<std::optional<std::vector<QualtabCaption>>, CaptionListCount> Lists;
};

class StrInfoTbl {
public:
  std::unique_ptr<CaptionContents> Contents;
  std::string Path;
  QualtabResult LastResult = 0;

  // Copies the first caption with this identifier (the last one for region
  // names) into Buf, terminator included; Buf is left alone on failure.
  QualtabResult lookup(CaptionList List, int Id, char *Buf);

  QualtabResult fail(QualtabResult Code) { return LastResult = Code; }
};

// Which list of each kind (short, long, explanation) a caption family uses.
enum class CaptionKind { Short, Long, Exp };
CaptionList tqList(CaptionKind Kind);
CaptionList mqList(CaptionKind Kind);
CaptionList cqList(CaptionKind Kind);

} // namespace qualtab
