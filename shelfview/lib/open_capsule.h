// An open capsule of a worker: closed when the object goes, or earlier by
// Close, which gives the database's result (a capsule opened for writing
// stamps its sizes then, which can fail).
#pragma once

#include "shelfview/lib/worker_db.h"

namespace shelfview {

class OpenCapsule {
public:
  OpenCapsule(WorkerDb &Db, HWND Window) : Db(Db), Window(Window) {}
  ~OpenCapsule() { Close(); }
  OpenCapsule(const OpenCapsule &) = delete;
  OpenCapsule &operator=(const OpenCapsule &) = delete;

  DWORD Open(DWORD TapeID, DWORD Mode) {
    Close();
    const DWORD Result = Db.OpenTape(Window, &Tape, TapeID, Mode);
    if (Result != 0)
      Tape = nullptr; // a refused open hands out nothing to close
    return Result;
  }
  DWORD Close() {
    if (!Tape)
      return 0;
    TapeInfo *Closing = Tape;
    Tape = nullptr;
    return Db.CloseTape(Window, Closing);
  }
  TapeInfo *get() const { return Tape; }
  TapeInfo *operator->() const { return Tape; }
  explicit operator bool() const { return Tape != nullptr; }

private:
  WorkerDb &Db;
  HWND Window;
  TapeInfo *Tape = nullptr;
};

// A tape record read from the database, freed when the object goes.
class TapeRecord {
public:
  TapeRecord(WorkerDb &Db, HWND Window) : Db(Db), Window(Window) {}
  ~TapeRecord() { Db.FreeTape(Window, Info); }
  TapeRecord(const TapeRecord &) = delete;
  TapeRecord &operator=(const TapeRecord &) = delete;
  TapeInfo **out() {
    Db.FreeTape(Window, Info);
    Info = nullptr;
    return &Info;
  }
  TapeInfo *get() const { return Info; }
  TapeInfo *operator->() const { return Info; }
  explicit operator bool() const { return Info != nullptr; }

private:
  WorkerDb &Db;
  HWND Window;
  TapeInfo *Info = nullptr;
};

} // namespace shelfview
