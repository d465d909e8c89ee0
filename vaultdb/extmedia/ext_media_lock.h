// Runs an operation on the table of mounted media under
// "Global\VAULTDBExtMedia": 9001 when the lock cannot be had, 9002 when it
// cannot be released after an operation that succeeded.
#pragma once

#include "vaultdb/core/table_locks.h"
#include "vaultdb/extmedia/ext_media_table.h"

namespace vaultdb {

template <typename Operation> DWORD withExtMediaTable(HWND Window, Operation &&Run) {
  NamedMutexUse Lock(ExtMediaMutexName);
  if (Lock.Result() != 0)
    return Lock.Result();
  ExtMediaTableInfo *Table = nullptr;
  DWORD Result = openExtMediaTable(Window, Table);
  if (Result == 0)
    Result = Run(Table);
  DWORD Released = Lock.Release();
  return Result ? Result : Released;
}

} // namespace vaultdb
