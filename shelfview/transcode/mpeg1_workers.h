// CMpeg1Workers: the explorer's copy and export workers with the converting
// ones added: the export as an MPEG-1 file set and the copy into a cabinet
// converted to MPEG-1 (which CopyToCabinet with its convert flag runs).
// Both run the MPEG-1 conversion engine and make a new index.
#pragma once

#include "shelfview/lib/capsule_workers.h"
#include "shelfview/transcode/mpeg1_engine.h"

#include <functional>
#include <string>

namespace shelfview {

class CMpeg1Workers : public CCapsuleWorkers {
public:
  struct Parts {
    TranscoderFactory Transcoder;       // none: the suite's transcoder
    ThumbnailDecoder Thumbnail;         // none: black; PictureThumbnails(Api.Thumbnails()) for pictures
    std::function<int()> CheckTimeSpan; // none: the application's setting
    std::function<void(const std::string &)> Trace;
    // Where the converted copy keeps its index records while it runs
    // (none: the suite's folder in the local application data, else the
    // system's temporary folder).
    std::function<std::string()> TemporaryFolder;
  };

  CMpeg1Workers(CTapeApi &Api, WorkerDb &Db = WorkerDb::real(), ProgressFactory Progress = {}, Parts With = {});

  // The capsule converted to MPEG-1 as Target with ".ssx", ".sdb" and
  // ".scx" beside it. True when the set is complete.
  bool ExportMpeg1FileSet(DWORD TapeID, const std::string &Target);
  // A new capsule of quality 2 in Cabinet holding the converted stream and
  // a new index. 1 done, 0 not.
  int CopyToCabinetAsMpeg1(DWORD Source, DWORD Cabinet, const std::string &Name);

private:
  std::unique_ptr<ConversionTranscoder> MakeTranscoder();
  uint32_t SourceWidthOf(uint32_t Quality) const;
  std::string TemporaryFolder() const;

  Parts With;
};

} // namespace shelfview
