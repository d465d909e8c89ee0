// The session ticket: the programs of the suite run in one logon session of
// a computer at a time. Each program takes the ticket when it starts and
// goes on only when it was granted; a refused program shows its own message
// and ends.
//
// The ticket is a pair of named mutexes used only for their existence: one
// in the session's name space, one machine-wide. A program is granted when
// both were new (the first program of the suite) or both already existed
// (another program of the suite runs in this session). A machine-wide one
// without a session one means a program of the suite runs in another
// session. A granted ticket holds both handles until it is destroyed.
#pragma once

#include "platform/kernel/kernel.h"

class CSrvTicket {
public:
  static constexpr const char *LocalName = "Local\\VidmoraLocalTicket";
  static constexpr const char *GlobalName = "Global\\VidmoraGlobalTicket";

  CSrvTicket();
  ~CSrvTicket();
  CSrvTicket(const CSrvTicket &) = delete;
  CSrvTicket &operator=(const CSrvTicket &) = delete;

  bool Granted() const { return m_bGranted; }

  // The decision on what creating the two mutexes found (exposed for tests).
  static bool decide(bool LocalValid, bool LocalExisted, bool GlobalValid, bool GlobalExisted) {
    return LocalValid && GlobalValid && LocalExisted == GlobalExisted;
  }

private:
  void release();

  bool m_bGranted = false;
  HANDLE m_hGlobal = nullptr;
  HANDLE m_hLocal = nullptr;
};
