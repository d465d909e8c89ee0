// The binding of the outside MPEG-2 decoder library and the stream buffer
// it reads: the library keeps the addresses of this object's read cursor,
// end pointer and bit offset from its init call on, and advances the read
// cursor while it decodes; Feed appends behind the end pointer.
//
// Without the library, without one of its four calls, or on a processor
// without MMX the object is not available: DecodeFrame then fails, and the
// caller's picture stays as the caller left it. Nothing is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/kernel/kernel.h"
#include "platform/outside/mvdec2/mvdec2.h"
#include "recoder/decoder/start_code_scan.h"

namespace shelfview {

class CPictureDecoder {
public:
  static constexpr const char *kLibraryName = "mvdec2.dll";
  // Where an installation names the library's path when it is not found by
  // its plain name.
  static constexpr const char *kSharedDllsKey = "SOFTWARE\\Corvane Corporation\\Shared Info\\Shared DLLs";
  // Bytes kept free behind the data for the closing guard.
  static constexpr size_t kGuardBytes = 16;
  // DecodeFrame's failure.
  static constexpr int kFailed = 8;

  // Loads the library by LibraryName (tests name a missing one) and starts
  // a decoder instance bound to this object's cursors.
  explicit CPictureDecoder(const char *LibraryName = kLibraryName);
  ~CPictureDecoder();
  CPictureDecoder(const CPictureDecoder &) = delete;
  CPictureDecoder &operator=(const CPictureDecoder &) = delete;

  // Replaces the stream buffer by one of Bytes (none for 0) and empties it.
  void SetBufferSize(size_t Bytes);
  // Empties the buffer, zeroes the picture counts and tells the decoder
  // that the stream jumps.
  void Reset();
  // Appends what fits of Data behind the buffered bytes, leaving room for
  // the guard, and returns how many bytes it took (0 when the cursors are
  // not consistent with the buffer).
  size_t Feed(const uint8_t *Data, size_t Length);
  // One decoding step into Desc: 0, or kFailed when the decoder is not
  // available, the step fails, or a picture was shown with nowhere to go.
  int DecodeFrame(DecodeFrameDesc *Desc);

  bool available() const { return Available; }
  // Picture start codes fed since the last reset and not yet decoded (a
  // sequence end code counts two).
  int bufferedPictures() const { return Buffered; }
  int totalPictures() const { return int(Scan.Pictures); }
  // Sequence headers fed since the last reset.
  int sequenceHeaders() const { return int(Scan.Sequences); }
  // The bytes fed and not yet read by the decoder.
  size_t unreadBytes() const { return size_t(End - Cur); }

private:
  bool bind(HMODULE Library);

  HMODULE Library = nullptr;
  Mpeg2DecInitFn InitCall = nullptr;
  Mpeg2DecHandleFn ExitCall = nullptr;
  Mpeg2DecAFrameFn AFrameCall = nullptr;
  Mpeg2DecHandleFn DisconCall = nullptr;

  std::unique_ptr<uint8_t[]> Storage;
  size_t Size = 0;
  // The three cursors the library reads through the addresses it keeps.
  const uint8_t *Base = nullptr;
  const uint8_t *Cur = nullptr;
  const uint8_t *End = nullptr;
  int32_t BitOffset = 0;

  mvdec::StartCodeScan Scan;  // what the bytes fed since the last reset hold
  int Buffered = 0;

  DecoderInstance *Handle = nullptr;
  bool Available = false;
};

} // namespace shelfview
