// CQualtabApp: the library's one application object. It owns the three tables,
// answers the questions that need more than one of them (conversions between
// the quality families, captions with their fallbacks, decode levels) and
// loads, reloads and writes back the data files.
#pragma once

#include "lookup/qualtab/tables.h"

#include <memory>
#include <string>

namespace qualtab {

enum class CodeFamily { Mq, Tq, Cq };

class CQualtabApp {
public:
  std::unique_ptr<TQInfoTbl> Quality = std::make_unique<TQInfoTbl>();
  std::unique_ptr<ModelInfoTbl> Model = std::make_unique<ModelInfoTbl>();
  std::unique_ptr<StrInfoTbl> Captions = std::make_unique<StrInfoTbl>();
  // The last failure of a composed answer; never reset.
  QualtabResult LastResult = 0;

  // --- Conversions (queries.cpp) --------------------------------------------
  QualtabResult tqToSsxq(int Tq);
  QualtabResult tqToCq(int Tq);
  QualtabResult tqToMq(int Tq);
  QualtabResult ssxqToTq(int Ssxq);
  QualtabResult ssxqToCq(int Ssxq);
  QualtabResult ssxqToMq(int Ssxq);
  QualtabResult mqToTq(int Mq);
  QualtabResult mqToSsxq(int Mq);
  QualtabResult cqToTq(int Cq);

  // --- Captions (queries.cpp) -----------------------------------------------
  QualtabResult caption(CodeFamily Family, CaptionKind Kind, int Code, char *Buf);
  // "<short caption> MPEG<type>", and with WithType " <mux bit rate>".
  QualtabResult qualityCaption(CodeFamily Family, bool WithType, int Code, char *Buf);
  QualtabResult countryName(char *Buf, int Region);

  // --- Decode levels (queries.cpp) ------------------------------------------
  QualtabResult decodeLevel(int Tq);
  QualtabResult decodeLevelWhenRecording(int TqPlay, int TqRec);

  // --- Data files (app_files.cpp) -------------------------------------------
  // Finds the three files and loads all tables; false after showing why not.
  bool loadAll();
  void freeAll();
  QualtabResult reloadIfRegionChanged();
  QualtabResult storeRegion(int Region);
  // The folder the files were found in, ending in a backslash.
  std::string Folder;

  QualtabResult fail(QualtabResult Code) { return LastResult = Code; }

private:
  QualtabResult mqToTqAmongRecordable(int Mq, bool *Found);
  QualtabResult captionFromTq(CaptionKind Kind, int Tq, char *Buf);
  QualtabResult captionFromCq(CaptionKind Kind, int Cq, char *Buf);
  QualtabResult rowOfCode(CodeFamily Family, int Code, const QualtabQualityRow **Out);
};

// "99Kbps", "1.5Mbps", "6Mbps": a bit rate as captions show it (15 characters
// at most, terminator in a 16-byte Out).
void bitRateText(int32_t BitsPerSecond, char Out[16]);

} // namespace qualtab
