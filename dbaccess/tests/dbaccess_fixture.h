// A machine of its own with the recordings database and the server
// registered by the machine set-up, COM started on the test's thread, and a
// database client window of the test's own for making and checking tapes.
#pragma once

#include "dbaccess/dbaccess.h"
#include "tools/testing/temp_machine_root.h"
#include "vaultdb/vaultdb.h"

#include "platform/mfc/mfc.h"

#include <string>
#include <vector>

namespace dbaccess::test {

// An interface pointer released at scope end.
template <class T> class Ref {
public:
  Ref() = default;
  explicit Ref(T *P) : P(P) {}
  Ref(Ref &&Other) noexcept : P(Other.P) { Other.P = nullptr; }
  Ref &operator=(Ref &&Other) noexcept {
    reset();
    P = Other.P;
    Other.P = nullptr;
    return *this;
  }
  ~Ref() { reset(); }
  void reset() {
    if (P)
      P->Release();
    P = nullptr;
  }
  T *operator->() const { return P; }
  T *get() const { return P; }
  void **out() { return reinterpret_cast<void **>(&P); }
  explicit operator bool() const { return P != nullptr; }

private:
  T *P = nullptr;
};

// What a method call gave back.
struct Outcome {
  HRESULT Hr;
  LONG Result;
  bool operator==(const Outcome &) const = default;
};
std::ostream &operator<<(std::ostream &Out, const Outcome &O);

class DbaccessTest : public tavisk::testing::TempMachineRoot {
protected:
  void SetUp() override;
  void TearDown() override;

  Ref<IQvxserviceRtn4> make(REFCLSID Clsid = CLSID_QvxserviceRtn4);

  // A movie tape (or list tape, Type 1) with the given data, closed; its ID.
  DWORD makeTape(const std::string &Name, const std::string &Movie = "", const std::string &Index = "",
                 DWORD Quality = 2, DWORD Type = 0, DWORD Cabinet = 1);
  // The test's own view of a tape (light record); the caller frees it.
  TapeInfo *tapeInfo(DWORD TapeID);
  bool tapeExists(DWORD TapeID);

  // A window of the test's thread that collects what is posted to it.
  struct Posted {
    UINT Message;
    WPARAM W;
    LPARAM L;
    bool operator==(const Posted &) const = default;
  };
  HWND messageWindow();
  const std::vector<Posted> &posted() const;
  // Dispatches this thread's messages for Milliseconds.
  static void pump(DWORD Milliseconds);

  // The quality table with extra rows appended (TQ5 onward), reloaded.
  void setQualityTable(const std::vector<std::string> &ExtraRows, int KeepRows = 5);

  HWND Me = nullptr;

private:
  CWnd *Client = nullptr;
  class Log;
  Log *Collector = nullptr;
  long LiveAtStart = 0;
};

// The text of a byte buffer as passed to the server.
inline LONG *buffer(std::string &Text) { return reinterpret_cast<LONG *>(Text.data()); }
inline LONG *buffer(char *Text) { return reinterpret_cast<LONG *>(Text); }

// Invoke with the arguments in declared order; Result is pResult.
HRESULT invoke(IDispatch *Object, DISPID Id, std::vector<VARIANT> Args, VARIANT *Result);
VARIANT value(LONG V);
VARIANT ref(LONG *P);

} // namespace dbaccess::test
