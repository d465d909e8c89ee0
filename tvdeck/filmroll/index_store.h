// The film roll's window onto a capsule's index data: the few database calls
// the index loaders and the thumbnail loader make, behind one interface so
// that tests can hand in index bytes that are cut short, grow while they are
// read or fail on the n-th call. KavoIndexStore is the real one, over the
// recordings database, each call passed the viewer's main window.
//
// Every function may be called from the user-interface thread and from the
// thumbnail loader thread at once, each with its own open handle.
#pragma once

#include "platform/kernel/kernel.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tvdeck::filmroll {

// The parts of a tape record the film roll reads.
struct TapeTotals {
  int64_t MovieSize = 0;
  int64_t IndexInfoSize = 0;
  DWORD Length = 0; // ms
  DWORD Status = 0; // 2 while being written
  char cStatus = 0; // 'W' while a writer stamps the record
  int64_t AssignedMovieSize = 0;
  int64_t AssignedIndexInfoSize = 0;
};

// How a read of index bytes ended.
enum class ReadResult {
  Ok,        // every byte asked for arrived
  EndOfData, // the readable data ended first; Got says how many arrived
  Failed,    // nothing usable; Got is 0
};

class IIndexStore {
public:
  // An open tape; closing it is the store's job (IndexHandle closes on
  // destruction).
  using Handle = void *;

  virtual ~IIndexStore() = default;
  virtual bool serverOf(DWORD TapeID, uint16_t &Server) = 0;
  virtual bool tapeTotals(DWORD TapeID, TapeTotals &Out) = 0;
  // The tape opened for reading; null on failure.
  virtual Handle open(DWORD TapeID) = 0;
  virtual bool seek(Handle Tape, uint64_t Offset) = 0;
  virtual ReadResult read(Handle Tape, uint8_t *Buffer, size_t Count, size_t &Got) = 0;
  virtual void close(Handle Tape) = 0;
};

// One open tape of a store, closed when it goes.
class IndexHandle {
public:
  IndexHandle() = default;
  IndexHandle(IIndexStore &Store, IIndexStore::Handle Tape) : Store(&Store), Tape(Tape) {}
  ~IndexHandle() { reset(); }
  IndexHandle(IndexHandle &&Other) noexcept : Store(Other.Store), Tape(Other.Tape) { Other.Tape = nullptr; }
  IndexHandle &operator=(IndexHandle &&Other) noexcept {
    if (this != &Other) {
      reset();
      Store = Other.Store;
      Tape = Other.Tape;
      Other.Tape = nullptr;
    }
    return *this;
  }
  IndexHandle(const IndexHandle &) = delete;
  IndexHandle &operator=(const IndexHandle &) = delete;

  explicit operator bool() const { return Tape != nullptr; }
  IIndexStore::Handle get() const { return Tape; }
  void reset() {
    if (Tape)
      Store->close(Tape);
    Tape = nullptr;
  }

private:
  IIndexStore *Store = nullptr;
  IIndexStore::Handle Tape = nullptr;
};

// The recordings database, as the viewer's main window (its client window).
class KavoIndexStore : public IIndexStore {
public:
  explicit KavoIndexStore(HWND MainWindow) : Window(MainWindow) {}
  bool serverOf(DWORD TapeID, uint16_t &Server) override;
  bool tapeTotals(DWORD TapeID, TapeTotals &Out) override;
  Handle open(DWORD TapeID) override;
  bool seek(Handle Tape, uint64_t Offset) override;
  ReadResult read(Handle Tape, uint8_t *Buffer, size_t Count, size_t &Got) override;
  void close(Handle Tape) override;

private:
  HWND Window;
};

} // namespace tvdeck::filmroll
