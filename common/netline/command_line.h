// The command lines the client sends to a server, one function per command.
// Each returns the line with its LF, or fails before anything is sent:
// texts that go on the line (names, captions) must be free of control
// characters, since CR and LF would end the line early and a backspace
// would edit it on the server. The memo alone may hold line breaks: they
// travel as the two characters backslash "r" and backslash "n".
#pragma once

#include "vaultdb/kavo_records.h"

#include <cstdint>
#include <string>
#include <string_view>

// 0, or NET_E_CONTROL_CHARACTER when Text holds a byte below 0x20 or 0x7F.
uint32_t netCheckLineText(std::string_view Text);

// The memo as it travels: CR and LF escaped, cut before the escaped text
// would pass 4096 characters (never inside an escape or a UTF-8 sequence).
// NET_E_CONTROL_CHARACTER for any other control character except a tab.
uint32_t netEscapeMemo(std::string_view Memo, std::string &Escaped);

namespace netline {

std::string login(std::string_view Token);
std::string getFunction();
std::string createTape(int32_t Quality, std::string_view Name);
std::string createTape2(int32_t Quality, int32_t TapelibID, std::string_view Name);
std::string deleteTape(int32_t TapeID, bool MovieOnly);
std::string getTapeList(int32_t Mode);
std::string getTapeInfo(int32_t TapeID);
std::string getLibList();
std::string getLibInfo(int32_t TapelibID);
std::string createReserve(int32_t TapeID, const KavoDateParts &Start, const KavoDateParts &End,
                          uint16_t Channel, std::string_view Caption);
std::string getReserveList();
std::string setTapeName(int32_t TapeID, std::string_view Name);
std::string getMemo(int32_t TapeID);
std::string setMemo(int32_t TapeID, std::string_view EscapedMemo);
std::string setChannelCaption(int32_t TapeID, std::string_view Caption);
std::string setRecordDate(int32_t TapeID, const KavoDateParts &Date);
std::string readOpenTape(int32_t TapeID);
std::string writeOpenTape(int32_t TapeID);
std::string closeTape(uint32_t OpenHandle);
std::string writeCloseTape(uint32_t OpenHandle, int64_t Total);
std::string readData(bool Index, uint32_t OpenHandle, uint32_t Count);
std::string seekData(bool Index, uint32_t OpenHandle, int32_t Origin, int64_t Offset);
// The movie as one continuous stream on the data connection ("ReadSSG h 0"),
// held and let go again while it streams, and the movie's stored size.
std::string streamMovie(uint32_t OpenHandle);
std::string pauseMovie(uint32_t OpenHandle);
std::string resumeMovie(uint32_t OpenHandle);
std::string getMovieSize(int32_t TapeID);
std::string getIndexSize(int32_t TapeID);
// The player's requests: the server's player version (asking with the
// player's own number), the server's channels, its recording media, and the
// stop of a continuous index stream.
std::string getPlayerVersion(uint32_t Asked);
std::string getChannel();
std::string getMediaInfo();
std::string pauseIndex(uint32_t OpenHandle);
std::string getInstaller();

} // namespace netline

// The discovery question and the prefix of its answers.
inline constexpr std::string_view NetDiscoveryQuestion = "Vidmora message: What is your name?";
inline constexpr std::string_view NetDiscoveryAnswerPrefix = "Vidmora message: My name is";
