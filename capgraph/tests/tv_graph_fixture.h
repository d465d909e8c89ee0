// The TV graph fixture: the component made by the class the lookup tables
// name, on a machine of its own with the synthetic TV card, its client
// window registered with the database, and helpers that look into the
// graph and at the pictures its renderer drew (and that record a tape).
#pragma once

#include "capgraph/capgraph.h"
#include "capgraph/graph_probe.h"
#include "capgraph/reg_key.h"
#include "capgraph/tests/recorder_fixture.h"
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/com/server.h"
#include "platform/dshow/tvcard/picture.h"
#include "tools/testing/ui/image_compare.h"
#include "tools/testing/ui/shown_station.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace capgraph::test {

using encmux::test::Ref;

inline uint16_t antennaChannel(uint16_t Number) {
  uint16_t Id = 0;
  EXPECT_EQ(CHANDB_CHANDBtoKavo(Number, 0, &Id), 0);
  return Id;
}

class TvGraph : public RecorderTest {
protected:
  void SetUp() override {
    RecorderTest::SetUp();
    if (HasFatalFailure())
      return;
    TaviskAttachLinkedLibraries();
    Mutexes[0] = CreateMutex(nullptr, FALSE, "tvdeck");
    Mutexes[1] = CreateMutex(nullptr, FALSE, "Kvl_R");
    Mutexes[2] = CreateMutex(nullptr, FALSE, "AREASETUP");
    GUID Clsid{};
    ASSERT_EQ(QualtabGetQvxcomGUID(&Clsid), 0);
    ASSERT_EQ(CoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICapgraph, Capgraph.out()), S_OK);
    ASSERT_EQ(Capgraph->QueryInterface(IID_IQvxlTVTuner, Tuner.out()), S_OK);
  }
  void TearDown() override {
    if (Tuner.P) {
      Tuner->ExitGraph(clientWindow());
      std::exchange(Tuner.P, nullptr)->Release();
    }
    if (Capgraph.P) {
      Capgraph->ExitCapgraph(Client);
      std::exchange(Capgraph.P, nullptr)->Release();
    }
    for (HANDLE M : Mutexes)
      if (M)
        CloseHandle(M);
    RecorderTest::TearDown();
  }

  HRESULT start(DWORD TheClient) {
    Client = TheClient;
    HRESULT Result = Capgraph->InitCapgraph(clientWindow(), Client);
    if (FAILED(Result))
      return Result;
    HWND Holder = nullptr;
    return Tuner->InitGraph(clientWindow(), Client, &Holder);
  }

  Ref<IFilterGraph> *graph(Ref<IFilterGraph> &Graph) {
    Ref<ITaviskGraphProbe> Probe;
    EXPECT_EQ(Capgraph->QueryInterface(IID_ITaviskGraphProbe, Probe.out()), S_OK);
    EXPECT_EQ(Probe->GetTvGraph(&Graph.P), S_OK);
    return &Graph;
  }

  std::vector<std::string> filterNames() {
    Ref<IFilterGraph> Graph;
    graph(Graph);
    std::vector<std::string> Names;
    if (!Graph.P)
      return Names;
    Ref<IEnumFilters> Filters;
    Graph->EnumFilters(&Filters.P);
    IBaseFilter *Filter = nullptr;
    while (Filters.P && Filters->Next(1, &Filter, nullptr) == S_OK) {
      FILTER_INFO Info{};
      Filter->QueryFilterInfo(&Info);
      Names.push_back(Info.achName);
      if (Info.pGraph)
        Info.pGraph->Release();
      Filter->Release();
    }
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  // The station named by the code strip of the renderer's last picture, or
  // -1 before one was drawn.
  int shownStation(ITaviskRenderProbe *Drawn) {
    return tavisk::testing::ui::shownStation(Drawn, rootHostPath() + "/shown.png");
  }

  // The mean luma of the renderer's last picture below the code strip (the
  // picture controls leave the strip alone), or -1 before one was drawn.
  int shownMeanLuma(ITaviskRenderProbe *Drawn) {
    const std::string Png = rootHostPath() + "/luma.png";
    if (Drawn->WriteLastFrame(("Z:" + Png).c_str()) != S_OK)
      return -1;
    auto Picture = tavisk::testing::ui::loadPng(Png);
    if (!Picture)
      return -1;
    const int Below = tavisk::tvcard::stripBox(Picture->Width, Picture->Height).Bottom;
    if (Picture->Height <= Below)
      return -1;
    uint64_t Sum = 0, Count = 0;
    for (int Y = Below; Y < Picture->Height; ++Y)
      for (int X = 0; X < Picture->Width; ++X, ++Count) {
        uint32_t P = Picture->at(X, Y);
        Sum += (((P >> 16) & 0xFF) * 77 + ((P >> 8) & 0xFF) * 150 + (P & 0xFF) * 29) >> 8;
      }
    return int(Sum / Count);
  }

  // The registry key of a device's instance in its category.
  static std::string instanceKey(const GUID &Category, const std::string &Instance) {
    char Text[40];
    StringFromGUID2(Category, Text, sizeof Text);
    return std::string("CLSID\\") + Text + "\\Instance\\" + Instance;
  }
  static std::string braced(const GUID &Clsid) {
    char Text[40];
    StringFromGUID2(Clsid, Text, sizeof Text);
    return Text;
  }

  DWORD Client = CAPGRAPH_CLIENT_VIEWER;
  HANDLE Mutexes[3] = {};
  Ref<ICapgraph> Capgraph;
  Ref<IQvxlTVTuner> Tuner;
};

} // namespace capgraph::test
