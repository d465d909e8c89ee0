// Decoding one MP2 stream (10 s, 48 kHz stereo, 192 kbit/s, made by ffmpeg)
// through the decoder filter, fed in 4 KiB samples to a sink that only
// counts, against the decoder core called directly frame after frame. Run
// with --benchmark_repetitions; the ratio core / filter is the figure (the
// target is at least 0.9).
#include "filters/madecfilt/madec_filter.h"
#include "filters/testing/pin_harness.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace filters::test;

namespace {

// The lambda runs on the first call only and its bytes live until the program ends, so both
// benchmarks decode the same stream and ffmpeg is not timed. A failed ffmpeg run leaves an empty
// stream, which is kept as well: each benchmark tests for it and skips.
const Bytes &stream() {
  static const Bytes S = [] {
    // The process number in the name keeps two runs at the same time from writing over each
    // other's file.
    const std::string Path =
        (std::filesystem::temp_directory_path() / ("madecfilt-bench-" + std::to_string(::getpid()) + ".mp2")).string();
    const std::string Make = "ffmpeg -v error -y -f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t)+0.05*(random(0)-0.5)|"
                             "0.3*sin(2*PI*1000*t):s=48000:d=10\" -ac 2 -c:a mp2 -b:a 192k -f mp2 '" +
                             Path + "'";
    if (std::system(Make.c_str()) != 0)
      return Bytes();
    std::ifstream In(Path, std::ios::binary);
    Bytes B((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::filesystem::remove(Path);
    return B;
  }();
  return S;
}

void coreDirect(benchmark::State &State) {
  const Bytes &S = stream();
  if (S.empty()) {
    State.SkipWithError("ffmpeg could not make the stream");
    return;
  }
  AudioDecoderState Decoder;
  AudioHeader Header;
  // 3200 values of two bytes make the 6400 bytes named in each descriptor. A stereo Layer II frame
  // of 1152 samples needs 4608 of them.
  std::vector<int16_t> Pcm(6400 / 2);
  for (auto _ : State) {
    // Every iteration starts with a fresh decoder state, so none inherits what the one before it
    // left.
    madecInit(&Decoder, &Header);
    const uint8_t *P = S.data(), *End = S.data() + S.size();
    while (P < End) {
      // The last field is the input still left, in bits, so it shrinks as P moves on.
      AudioFrameDesc D{P, Pcm.data(), 0, 0, 0, 6400, uint32_t((End - P) * 8)};
      madecDecodeFrame(&D, &Decoder, &Header);
      if (D.dwResult != MADEC_OK)
        break;
      // The step to the next frame comes from the decoder, which leaves pInput behind the bytes it
      // used; the loop ends by this alone when no frame fails.
      P = D.pInput;
      benchmark::DoNotOptimize(Pcm.data());
    }
    madecFree(&Decoder);
  }
}

void throughFilter(benchmark::State &State) {
  const Bytes &S = stream();
  if (S.empty()) {
    State.SkipWithError("ffmpeg could not make the stream");
    return;
  }
  CMediaType Type(&MEDIATYPE_Audio);
  Type.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
  Type.SetFormatType(&FORMAT_WaveFormatEx);
  MPEG1WAVEFORMAT Format{};
  Format.wfx.wFormatTag = WAVE_FORMAT_MPEG;
  Format.wfx.nChannels = 2;
  Format.wfx.nSamplesPerSec = 48000;
  Format.fwHeadLayer = ACM_MPEG_LAYER2;
  Type.SetFormat(reinterpret_cast<const BYTE *>(&Format), sizeof Format);

  HRESULT Result = S_OK;
  auto *Filter = static_cast<madecfilt::MpegAudioDecoderFilter *>(
      madecfilt::MpegAudioDecoderFilter::CreateInstance(nullptr, &Result));
  IBaseFilter *AsFilter = held(Filter);
  auto *Source = new PushSource(Type, 4096);
  IBaseFilter *SourceFilter = held(Source);
  auto *Sink = new CaptureSink;
  Sink->KeepData = false;
  IBaseFilter *SinkFilter = held(Sink);
  IPin *In = pinOf(AsFilter, PINDIR_INPUT), *Out = pinOf(AsFilter, PINDIR_OUTPUT);
  if (Source->pin()->Connect(In, &Type) != S_OK || Out->Connect(Sink->pin(), nullptr) != S_OK) {
    State.SkipWithError("cannot connect");
    return;
  }
  // The stream is cut up before the timed loop, so the copying does not count against the filter.
  // About 240,000 bytes give 59 parts, the last one shorter than 4096.
  std::vector<Bytes> Parts;
  for (size_t At = 0; At < S.size(); At += 4096)
    Parts.emplace_back(S.begin() + At, S.begin() + std::min(S.size(), At + 4096));
  for (auto _ : State) {
    // Started from the sink upwards, so that each receiver is ready before the filter that feeds
    // it.
    SinkFilter->Pause();
    AsFilter->Pause();  // starts the decoder afresh
    SourceFilter->Pause();
    // Only the first part has a time and a sync point; the later ones just continue the stream.
    for (size_t N = 0; N < Parts.size(); ++N)
      Source->push(Parts[N], {.HasTime = N == 0, .Start = 0, .Stop = 0, .SyncPoint = N == 0});
    SourceFilter->Stop();
    AsFilter->Stop();
    SinkFilter->Stop();
  }
  // The total is divided by the iterations, which makes the figure comparable between runs of
  // different length.
  State.counters["frames"] = double(Sink->Count) / double(State.iterations());
  In->Disconnect();
  Out->Disconnect();
  In->Release();
  Out->Release();
  SourceFilter->Release();
  SinkFilter->Release();
  AsFilter->Release();
}

BENCHMARK(coreDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(throughFilter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
