// progscan in a running graph, between the graph core's test source of
// numbered YUY2 frames and its recording renderer, with no clock: every
// picture reaches the renderer once, in order, in each mode.
#include "filters/progscan/progscan_filter.h"
#include "graph_fixture.h"

namespace progscan::test {
namespace {

using namespace tavisk::dshow::test;

class ProgscanGraph : public GraphTest, public ::testing::WithParamInterface<LONG> {};

TEST_P(ProgscanGraph, EveryPictureReachesTheRendererInOrder) {
  const LONG Frames = 40;
  IBaseFilter *Source = add(asFilter(new NumberedSource(Frames, videoType(MEDIASUBTYPE_YUY2, 64, 48))), "Source");
  HRESULT Result = S_OK;
  auto *Progscan = static_cast<CProgscan *>(CProgscan::CreateInstance(nullptr, &Result));
  ASSERT_NE(Progscan, nullptr);
  IBaseFilter *Middle = add(asFilter(Progscan), "Corvane progscan");
  auto *Renderer = new RecordingRenderer(MEDIASUBTYPE_YUY2);
  IBaseFilter *Sink = add(asFilter(Renderer), "Renderer");
  IPin *SourceOut = pinOf(Source, PINDIR_OUTPUT), *In = pinOf(Middle, PINDIR_INPUT);
  IPin *Out = pinOf(Middle, PINDIR_OUTPUT), *RendererIn = pinOf(Sink, PINDIR_INPUT);
  ASSERT_EQ(Graph->ConnectDirect(SourceOut, In, nullptr), S_OK);
  ASSERT_EQ(Graph->ConnectDirect(Out, RendererIn, nullptr), S_OK);
  for (IPin *P : {SourceOut, In, Out, RendererIn})
    P->Release();
  EXPECT_EQ(Progscan->outputFormat(), OutputFormat::Yuy2);
  ASSERT_EQ(Progscan->put_DeInterMode(GetParam()), S_OK);

  ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
  drainEvents();
  ASSERT_EQ(Control->Run(), S_OK);
  LONG Code = 0;
  ASSERT_EQ(Events->WaitForCompletion(10000, &Code), S_OK);
  EXPECT_EQ(Code, EC_COMPLETE);
  Control->Stop();
  // The frame number sits in the first line, which every mode copies.
  const std::vector<uint32_t> Seen = Renderer->frames();
  ASSERT_EQ(Seen.size(), size_t(Frames));
  for (uint32_t N = 0; N < uint32_t(Frames); ++N)
    EXPECT_EQ(Seen[N], N);
}

INSTANTIATE_TEST_SUITE_P(Modes, ProgscanGraph, ::testing::Values(0, 1, 2),
                         [](const auto &Info) { return "Mode" + std::to_string(Info.param); });

}  // namespace
}  // namespace progscan::test
