// How InitCapgraph makes its two managers; tests swap in fakes here.
#include "capgraph/managers.h"

namespace capgraph {

namespace {

const ManagerFactory RealManagers = {
    [](CCapgraph *Owner, HRESULT *Result, CTraceFile *Trace) {
      return std::make_unique<CTVTunerMng>(Owner, Result, Trace);
    },
    [](CCapgraph *Owner, HRESULT *Result, CTraceFile *Trace) {
      return std::make_unique<CVideoCapsuleMng>(Owner, Result, Trace);
    },
};

const ManagerFactory *Current = &RealManagers;

} // namespace

const ManagerFactory &managerFactory() { return *Current; }
void setManagerFactory(const ManagerFactory *Factory) { Current = Factory ? Factory : &RealManagers; }

} // namespace capgraph
