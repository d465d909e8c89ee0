// The graph module's classes and its registration.
#include "platform/dshow/graph/filter_graph.h"
#include "platform/dshow/graph/graph_classes.h"
#include "platform/dshow/graph/system_clock.h"

using namespace tavisk::dshow;

// Looked up by CLSID when an object of this module is asked for, so each class needs its own row.
// The last column is the filter's setup data: the null renderer alone has it, the rest pass
// nullptr.
CFactoryTemplate g_Templates[] = {
    {"Filter Graph", &CLSID_FilterGraph, FilterGraph::CreateInstance, nullptr, nullptr},
    {"System Reference Clock", &CLSID_SystemClock, SystemClock::CreateInstance, nullptr, nullptr},
    {"Filter Mapper2", &CLSID_FilterMapper2, createFilterMapper, nullptr, nullptr},
    {"Memory Allocator", &CLSID_MemoryAllocator, CMemAllocator::CreateInstance, nullptr, nullptr},
    {"Null Renderer", &CLSID_NullRenderer, createNullRenderer, nullptr, &NullRendererSetup},
    {"File Source (Async.)", &CLSID_AsyncReader, createFileSource, nullptr, nullptr},
};
// Counted from the array, 6 rows now, so a new row needs no second edit.
int g_cTemplates = sizeof g_Templates / sizeof g_Templates[0];

TAVISK_EXPORT HRESULT DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
TAVISK_EXPORT HRESULT DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
