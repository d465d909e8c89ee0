// Stands for the filter in the page's tests: records the calls the page
// makes of it.
#pragma once

#include "netsrcfilt/netsrcfilt.h"

#include <string>
#include <vector>

namespace netsrc {

// One IUnknown serves both interfaces, and IUnknown queries give the IFileSourceFilter side.
class RecordingSource : public IFileSourceFilter, public ISourceControl {
public:
  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override {
    if (Iid == IID_IFileSourceFilter && Answers)
      *Object = static_cast<IFileSourceFilter *>(this);
    else if (Iid == IID_ISourceControl && Answers)
      *Object = static_cast<ISourceControl *>(this);
    else if (Iid == IID_IUnknown)
      *Object = static_cast<IFileSourceFilter *>(this);
    else
      return *Object = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++References; }
  // Only counts and deletes nothing at zero, because the tests own the object as a local variable
  // or member.
  STDMETHODIMP_(ULONG) Release() override { return --References; }
  STDMETHODIMP Load(LPCOLESTR Name, const AM_MEDIA_TYPE *Type) override {
    // A media type passed along shows up as " typed", so a test comparing the plain line also
    // proves that none was given.
    Calls.push_back(std::string("Load ") + Name + (Type ? " typed" : ""));
    return S_OK;
  }
  STDMETHODIMP GetCurFile(LPOLESTR *, AM_MEDIA_TYPE *) override { return E_NOTIMPL; }
  STDMETHODIMP SetSourceMode(LONG Mode) override { return note("SetSourceMode", Mode); }
  STDMETHODIMP AddFile(LPCOLESTR) override { return note("AddFile", 0); }
  STDMETHODIMP SetHold(LONG Hold) override { return note("SetHold", Hold); }
  STDMETHODIMP SetGrowing(LONG On) override { return note("SetGrowing", On); }
  // Reports success but leaves the output arguments untouched, so a caller must not rely on them.
  STDMETHODIMP GetLength(LONGLONG *, double *) override { return note("GetLength", 0); }
  STDMETHODIMP SetLength(LONG, LONG) override { return note("SetLength", 0); }
  STDMETHODIMP GetLiveClock(LONGLONG *, double *) override { return note("GetLiveClock", 0); }
  STDMETHODIMP SetLiveStreamType(LONG) override { return note("SetLiveStreamType", 0); }
  STDMETHODIMP GetLiveBuffered(LONGLONG *, double *) override { return note("GetLiveBuffered", 0); }

  HRESULT note(const char *Call, LONG Value) {
    // Produces lines such as "SetSourceMode 1", which tests compare literally.
    Calls.push_back(std::string(Call) + " " + std::to_string(Value));
    return S_OK;
  }
  std::vector<std::string> Calls;
  // The 1 is the owner's own reference.
  ULONG References = 1;
  // When false, both source interfaces are refused.
  bool Answers = true;
};

} // namespace netsrc
