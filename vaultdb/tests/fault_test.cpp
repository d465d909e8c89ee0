// Faults and crashes under the client table's writers. Each operation runs
// with its N-th file call failing (once, then from then on) for N = 1, 2, ...
// until a run meets no fault; every run must end in success with the
// expected bytes or in one of the operation's documented errors, and leave a
// table that reads back. The crash runs stop the "process" at the N-th file
// close with its writes dropped, torn or kept; afterwards the table must
// still read and a new registration must succeed.
#include "support/table_fixture.h"

#include "vaultdb/core/client_format.h"

#include <algorithm>
#include <functional>
#include <set>

using namespace vaultdb;
using namespace vaultdb::test;

namespace {

struct Operation {
  const char *Name;
  std::function<DWORD()> Run;
  std::set<DWORD> Errors;    // what it may report under a fault
  bool ExactOnSuccess;       // success always means the expected bytes
};

class Faults : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    ASSERT_EQ(add(10, 0), 0u);
    ASSERT_EQ(add(30, 1), 0u);
    Windows[20] = FakeWindow{}; // registers during the runs
    Windows[40] = FakeWindow{}; // purges during the runs
    ASSERT_EQ(add(50, 4), 0u);
    Windows[50].Alive = false; // dead: the purge removes it
    Initial = Store.Files;
  }

  std::vector<Operation> operations() {
    return {
        {"register", [] { return _KavoAddClient(windowFromId(20), windowFromId(20), 3); },
         {KAVO_E_FILE_OPEN, KAVO_E_FILE_WRITE, KAVO_E_TABLE_READ}, true},
        {"remove", [] { return _KavoRemoveClient(windowFromId(10)); },
         {KAVO_E_FILE_OPEN, KAVO_E_FILE_WRITE, KAVO_E_TABLE_READ}, true},
        {"create", [] { return KavoCreateClientDataFile(); }, {KAVO_E_FILE_OPEN, KAVO_E_FILE_WRITE}, true},
        // A purge that cannot read or change the table starts a fresh one.
        {"purge", [] { return _KavoPurgeClientTable(windowFromId(40), 0); },
         {KAVO_E_FILE_OPEN, KAVO_E_FILE_WRITE}, false},
    };
  }

  // The table reads back, in handle order, each window once.
  void expectReadable(const char *What) {
    std::vector<KavoClientRecord> List;
    if (!Store.Files.count(ClientTablePath))
      return; // a failed create may leave no table; the next purge makes one
    ASSERT_EQ(readClientTable(List), 0u) << What;
    for (size_t I = 1; I < List.size(); ++I)
      EXPECT_LT(int32_t(List[I - 1].ClientWindow), int32_t(List[I].ClientWindow)) << What;
  }

  std::map<std::string, std::string> Initial;
};

TEST_F(Faults, EveryFaultEndsInSuccessOrADocumentedError) {
  for (const Operation &Op : operations()) {
    // The bytes of an undisturbed run.
    Store.Files = Initial;
    _KavoClearClientList();
    ASSERT_EQ(Op.Run(), 0u) << Op.Name;
    const std::string Expected = table();

    for (bool Persistent : {false, true}) {
      for (int FailAt = 1;; ++FailAt) {
        Store.Files = Initial;
        _KavoClearClientList();
        Store.resetFaults();
        Store.FailAt = FailAt;
        Store.Persistent = Persistent;
        DWORD Result = Op.Run();
        bool Fired = Store.Fired;
        Store.resetFaults();
        std::string Where =
            std::string(Op.Name) + (Persistent ? " persistent " : " transient ") + std::to_string(FailAt);
        if (Result == 0) {
          if (Op.ExactOnSuccess || !Fired) {
            EXPECT_EQ(table(), Expected) << Where;
          }
        } else {
          EXPECT_TRUE(Op.Errors.count(Result)) << Where << " gave " << Result;
        }
        expectReadable(Where.c_str());
        if (!Fired) {
          // Every operation at least opens and writes: two fault points or more.
          EXPECT_GE(FailAt, 3) << Where;
          break;
        }
        ASSERT_LT(FailAt, 200) << Op.Name << ": the fault loop does not end";
      }
    }
  }
}

TEST_F(Faults, TheTableRecoversFromACrashAtAnyWrite) {
  for (const Operation &Op : operations()) {
    for (CrashKind Kind : {CrashKind::DropPending, CrashKind::TearLastWrite, CrashKind::KeepPending}) {
      for (int CrashAt = 1;; ++CrashAt) {
        Store.Files = Initial;
        _KavoClearClientList();
        Store.resetFaults();
        Store.CrashAtClose = CrashAt;
        Store.Kind = Kind;
        Op.Run();
        bool Crashed = Store.Crashed;
        Store.resetFaults();
        std::string Where = std::string(Op.Name) + " crash " + std::to_string(int(Kind)) + " at " +
                            std::to_string(CrashAt);
        // The "restarted" program: purge, then register a new window.
        _KavoClearClientList();
        Windows[60] = FakeWindow{};
        EXPECT_EQ(_KavoPurgeClientTable(windowFromId(60), 0), 0u) << Where;
        EXPECT_EQ(_KavoAddClient(windowFromId(60), windowFromId(60), 0), 0u) << Where;
        expectReadable(Where.c_str());
        std::vector<KavoClientRecord> List;
        ASSERT_EQ(readClientTable(List), 0u) << Where;
        EXPECT_TRUE(std::any_of(List.begin(), List.end(),
                                [](const KavoClientRecord &R) { return R.ClientWindow == 60; }))
            << Where;
        if (!Crashed) {
          EXPECT_GT(CrashAt, 1) << Where; // at least one close with writes
          break;
        }
        ASSERT_LT(CrashAt, 50) << Where;
      }
    }
  }
}

} // namespace
