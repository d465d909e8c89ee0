// The server commands, one function each, on a session. Every function
// returns the request's status when it is non-zero (the server's own number
// from an "Error (%d)" line, or the parser's code), else the result of the
// request (0 or a code of net_codes.h); NET_E_NO_SESSION without a session.
#pragma once

#include "vaultdb/network/net_records.h"
#include "vaultdb/network/net_session.h"

#include <string>
#include <vector>

// A reservation as NetGetReserve fills it from the session's reservation list.
struct NetReserveRecord {
  int32_t ReserveID = 0;
  int32_t TapeID = 0;
  KavoDateParts StartDate{};
  KavoDateParts EndDate{};
  KavoDateParts CreateDate{};
  uint32_t ReserveType = 0;
  uint32_t DayField = 0;
  uint32_t IsAreaGotten = 0;
  uint32_t Status = 0;
  uint32_t IsAvailable = 0;
  uint16_t StartMargin = 0;
  uint16_t EndMargin = 0;
};

// Asks the network for servers; the names in the order they answered, owned
// by the browse session until the next browse.
DWORD NetBrowse(const std::vector<std::string> **Names);

// Login with the token computed from the server key (a password is turned
// into its key first) and the local address of the command connection.
DWORD NetLogin(CNetSession *Session, LPCSTR Password);
DWORD NetGetFunction(CNetSession *Session);
DWORD NetGetListFunction(CNetSession *Session, DWORD *Flag);

DWORD NetCreateTape(CNetSession *Session, LPCSTR Name, int32_t Quality, int32_t TapelibID,
                    int32_t *TapeID);
DWORD NetDeleteTape(CNetSession *Session, int32_t TapeID);
DWORD NetDeleteMovieData(CNetSession *Session, int32_t TapeID);
DWORD NetGetTapeList(CNetSession *Session, const std::vector<NetTapeListEntry> **List, int32_t Mode);
DWORD NetGetLibList(CNetSession *Session, const std::vector<NetLibListEntry> **List);
DWORD NetGetReserveList(CNetSession *Session, const std::vector<NetReserveListEntry> **List);
DWORD NetFreeList(CNetSession *Session, const std::vector<NetTapeListEntry> *List);
DWORD NetFreeList(CNetSession *Session, const std::vector<NetLibListEntry> *List);
DWORD NetFreeList(CNetSession *Session, const std::vector<NetReserveListEntry> *List);
// 65535 when the list holds no reservation with the ID.
DWORD NetGetReserve(CNetSession *Session, int32_t ReserveID, NetReserveRecord *Record, BOOL Reload);
DWORD NetGetTapeInfo(CNetSession *Session, int32_t TapeID, NetTapeDetails *Tape);
DWORD NetGetMemo(CNetSession *Session, int32_t TapeID, NetTapeDetails *Tape);
DWORD NetGetLibInfo(CNetSession *Session, int32_t TapelibID, NetLibDetails *Lib);
DWORD NetCreateReserve(CNetSession *Session, int32_t TapeID, KavoDateParts Start, KavoDateParts End,
                       DWORD Unused1, DWORD Unused2, uint16_t Channel, LPCSTR Caption,
                       int32_t *ReserveID);
DWORD NetSetTapeName(CNetSession *Session, int32_t TapeID, LPCSTR Name);
DWORD NetSetMemo(CNetSession *Session, int32_t TapeID, LPCSTR Memo);
DWORD NetSetChannelCaption(CNetSession *Session, int32_t TapeID, LPCSTR Caption);
DWORD NetSetRecordDate(CNetSession *Session, int32_t TapeID, KavoDateParts Date);
