// A headless graph around one decoder filter: a feeding source pin that
// sends chosen elementary samples (bytes, stamps, sync points,
// discontinuities) on the test's own thread, and a keeping renderer pin that
// stores every sample it is given with its times. No clock, no graph
// manager: each send returns once the filter has done all it will with it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "mvdecfilt/decoder_filter.h"
#include "platform/kernel/testing/temp_root.h"

namespace mvdecfilt::test {

struct KeptSample {
  std::vector<uint8_t> Bytes;
  REFERENCE_TIME Start = 0, Stop = 0;
  bool Timed = false;
  bool Sync = false;
  // The size of the type the sample carried (a format change), or 0.
  LONG TypeWidth = 0, TypeHeight = 0;
};

class FeedFilter;
class KeepFilter;

// A sequence header of Width x Height (25 frames a second) wrapped in the
// input type of the subtype, with an MPEG-2 extension when asked.
CMediaType inputType(int Width, int Height, bool Mpeg2Extension = false, const GUID &Subtype = MEDIASUBTYPE_MPEG1Payload);
// An MPEG-1 video info type around the given sequence header bytes.
CMediaType mpeg1Type(const std::vector<uint8_t> &Header);
// An MPEG-2 video info type around the given sequence header bytes.
CMediaType mpeg2Type(const std::vector<uint8_t> &Header);

class FilterTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh filter (after registry or profile set-up, for example).
  void makeFilter();
  // Connects source -> filter -> keeper with the filter's offered output
  // type of the subtype (bottom-up; top-down when asked), and pauses all
  // three so samples flow.
  void connect(const CMediaType &Input, const GUID &OutputSubtype = MEDIASUBTYPE_YUY2, bool TopDown = false);
  // Sends one sample; Time sets its start (and start + 1 as its stop).
  HRESULT send(const uint8_t *Bytes, size_t Length, std::optional<REFERENCE_TIME> Time = std::nullopt,
               bool Sync = false, bool Discontinuity = false);
  HRESULT send(const std::vector<uint8_t> &Bytes, std::optional<REFERENCE_TIME> Time = std::nullopt,
               bool Sync = false, bool Discontinuity = false) {
    return send(Bytes.data(), Bytes.size(), Time, Sync, Discontinuity);
  }
  HRESULT endOfStream();
  HRESULT flush();
  void stop();
  // Pauses all three again after a stop.
  void pause();
  void clearKept();
  // What the keeper holds, in arrival order.
  const std::vector<KeptSample> &kept() const;
  int endsOfStream() const;
  // The upstream's positions as its IMediaSeeking tells them (100 ns);
  // without, the pin does not answer IMediaSeeking.
  void setUpstreamPositions(std::optional<std::pair<LONGLONG, LONGLONG>> CurrentAndStop);
  // The rate of the segment the source announces.
  void newSegment(double Rate);
  // The next delivery buffer carries this type, as a renderer asking for a
  // format change would put it there.
  void offerTypeChange(const CMediaType &Type);
  // The keeper takes only types of the size it was connected with.
  void keepOnlyConnectedSize();
  // Whether anything was written past the end of an output sample.
  bool outputOverrun() const;

  // Luma of the first sample of a YUY2 picture at (X, Y), for a given pitch.
  static int lumaAt(const KeptSample &S, int Pitch, int X, int Y) { return S.Bytes[size_t(Y) * Pitch + 2 * X]; }

  std::unique_ptr<tavisk::kernel::test::TempRoot> Root;
  CMpegVideoDecoder *Filter = nullptr;
  FeedFilter *Feed = nullptr;
  KeepFilter *Keep = nullptr;
};

}  // namespace mvdecfilt::test
