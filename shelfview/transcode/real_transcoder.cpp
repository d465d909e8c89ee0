// The suite's transcoder behind the conversion engine's interface.
#include "shelfview/transcode/conversion_transcoder.h"

namespace shelfview {

namespace {

// Hands the conversion engine's calls straight to a CMpegTranscoder it owns, so result codes,
// lengths and marks come back unchanged; the factory below makes a new adapter with the explorer's
// settings on each call.
class RealTranscoder : public ConversionTranscoder {
public:
  explicit RealTranscoder(std::unique_ptr<CMpegTranscoder> T) : T(std::move(T)) {}
  void SetSourceWidth(uint32_t Width) override { T->SetSourceWidth(Width); }
  int32_t Probe(const uint8_t *Data, uint32_t Length, bool Lines625) override {
    return T->Init(Data, Length, Lines625 ? 1 : 0);
  }
  int32_t Input(const uint8_t *Data, uint32_t Length) override { return T->Input(Data, Length); }
  int32_t LastInput() override { return T->LastInput(); }
  int32_t Output(uint8_t *Buffer, int32_t *Length, SceneChangeMark *Mark) override {
    return T->Output(Buffer, Length, Mark);
  }

private:
  std::unique_ptr<CMpegTranscoder> T;
};

} // namespace

TranscoderFactory realTranscoderFactory() {
  return []() -> std::unique_ptr<ConversionTranscoder> {
    std::unique_ptr<CMpegTranscoder> T = CMpegTranscoder::create(explorerTranscoderSettings());
    // A failed create is passed on as a null adapter, because the methods above use their T
    // without checking it.
    if (!T)
      return nullptr;
    return std::make_unique<RealTranscoder>(std::move(T));
  };
}

} // namespace shelfview
