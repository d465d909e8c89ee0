// Resource identifiers of the server's resource library "tvserverres",
// shared by the library and the program that loads it.
#pragma once

namespace tvserver::ids {

inline constexpr unsigned Title = 100;                // program title, profile name
inline constexpr unsigned SocketsCannotStart = 103;
inline constexpr unsigned ReservationNoArea = 104;
inline constexpr unsigned DeleteTapeFailed = 105;
inline constexpr unsigned ComCannotStart = 106;
inline constexpr unsigned AskQuit = 108;
inline constexpr unsigned SuspendRefused = 109;
inline constexpr unsigned LogOffRefused = 110;
inline constexpr unsigned ConnectionStarted = 111;    // after the peer's address
inline constexpr unsigned ConnectionEnded = 112;      // after the peer's address
inline constexpr unsigned TapeOpenedForReading = 113; // %s: tape name
inline constexpr unsigned TapeDeleted = 115;          // %s: tape name
inline constexpr unsigned ReservationCreated = 117;   // %s: tape name
inline constexpr unsigned UserLoggedIn = 118;         // after the peer's address
inline constexpr unsigned MoviePortClosed = 119;
inline constexpr unsigned IndexPortClosed = 120;
inline constexpr unsigned ReservationConflict = 121;  // database results 4013 to 4015
inline constexpr unsigned TapeNameExists = 122;       // database result 1004
inline constexpr unsigned UploadDiscarded = 123;      // %s: tape name
inline constexpr unsigned RecordingSoon = 124;        // database result 1029
inline constexpr unsigned ReservationRefused = 125;   // database result 4010
inline constexpr unsigned ReservationTimeInvalid = 126; // database results 4016, 4021
inline constexpr unsigned TicketRefused = 127;
inline constexpr unsigned PasswordNotStored = 128;
inline constexpr unsigned ProgramKeyName = 57344;     // the program's machine key

} // namespace tvserver::ids
