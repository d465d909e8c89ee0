// Stream and datagram sockets with the platform's names, types, constants and
// error codes. Text is UTF-8.
//
// A SOCKET is a handle of this layer, not a host descriptor: values grow and
// are not reused while the process runs, so a notification still queued for a
// closed socket can never be taken for a newer one, and a stray value gives
// WSAENOTSOCK instead of touching another object.
//
// The functions have C++ linkage on purpose. Exporting "socket", "send" or
// "connect" with C linkage would replace the host's own functions in every
// library of the process.
//
// The only host header included is <sys/types.h>, for the u_char, u_short,
// u_int and u_long names the platform also defines; every C++ unit on this
// host sees it already through the standard library.
#pragma once

#include "platform/kernel/types.h"

#include <sys/types.h>

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_IP 0
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK ((ULONG)0x7f000001)
#define INADDR_BROADCAST ((ULONG)0xffffffff)
#define INADDR_NONE 0xffffffffu

// ---- Addresses: the platform's layout, which matches the host's byte for byte --

struct in_addr {
  union {
    struct {
      UCHAR s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      USHORT s_w1, s_w2;
    } S_un_w;
    ULONG S_addr;
  } S_un;
};
#define s_addr S_un.S_addr
typedef struct in_addr IN_ADDR, *PIN_ADDR, *LPIN_ADDR;

struct sockaddr {
  USHORT sa_family;
  CHAR sa_data[14];
};
typedef struct sockaddr SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

struct sockaddr_in {
  SHORT sin_family;
  USHORT sin_port;
  struct in_addr sin_addr;
  CHAR sin_zero[8];
};
typedef struct sockaddr_in SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;

static_assert(sizeof(in_addr) == 4);
static_assert(sizeof(sockaddr) == 16);
static_assert(sizeof(sockaddr_in) == 16);

struct hostent {
  char *h_name;
  char **h_aliases;
  SHORT h_addrtype;
  SHORT h_length;
  char **h_addr_list;
};
#define h_addr h_addr_list[0]
typedef struct hostent HOSTENT, *PHOSTENT, *LPHOSTENT;

struct linger {
  USHORT l_onoff;
  USHORT l_linger;
};
typedef struct linger LINGER, *PLINGER, *LPLINGER;

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  USHORT iMaxSockets;
  USHORT iMaxUdpDg;
  char *lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

// ---- Options and controls ------------------------------------------------------

#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_DONTLINGER ((int)(~SO_LINGER))
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDTIMEO 0x1005 // DWORD milliseconds; 0 waits for ever
#define SO_RCVTIMEO 0x1006 // a blocking call that waits longer fails with WSAETIMEDOUT
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

#define FIONREAD ((LONG)0x4004667FL)
#define FIONBIO ((LONG)0x8004667EL)

#define MSG_OOB 0x1
#define MSG_PEEK 0x2

#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

#define SOMAXCONN 0x7fffffff

// WSAPoll's events. POLLHUP, POLLERR and POLLNVAL are reported whether asked
// for or not.
#define POLLERR 0x0001
#define POLLHUP 0x0002
#define POLLNVAL 0x0004
#define POLLWRNORM 0x0010
#define POLLOUT POLLWRNORM
#define POLLRDNORM 0x0100
#define POLLRDBAND 0x0200
#define POLLIN (POLLRDNORM | POLLRDBAND)

typedef struct pollfd {
  SOCKET fd;
  SHORT events;
  SHORT revents;
} WSAPOLLFD, *PWSAPOLLFD, *LPWSAPOLLFD;

// ---- Event notification ----------------------------------------------------------

#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20
#define FD_ALL_EVENTS (FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE)

#define WSAMAKESELECTREPLY(Event, Error) ((LONG)MAKELONG(Event, Error))
#define WSAGETSELECTEVENT(LParam) LOWORD(LParam)
#define WSAGETSELECTERROR(LParam) HIWORD(LParam)

// ---- Error codes -------------------------------------------------------------------

#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

// ---- Byte order -----------------------------------------------------------------------

inline USHORT htons(USHORT Value) { return (USHORT)__builtin_bswap16(Value); }
inline USHORT ntohs(USHORT Value) { return (USHORT)__builtin_bswap16(Value); }
inline ULONG htonl(ULONG Value) { return __builtin_bswap32(Value); }
inline ULONG ntohl(ULONG Value) { return __builtin_bswap32(Value); }

// ---- Functions -------------------------------------------------------------------------

// The socket functions and gethostname and gethostbyname fail with
// WSANOTINITIALISED while no WSAStartup is in effect in the process. The
// last error is the thread's (WSAGetLastError is GetLastError). WSACleanup
// only counts down: sockets still open stay usable by their owners.
TAVISK_PLATFORM_API int WSAStartup(WORD VersionRequested, LPWSADATA Data);
TAVISK_PLATFORM_API int WSACleanup();
TAVISK_PLATFORM_API int WSAGetLastError();
TAVISK_PLATFORM_API void WSASetLastError(int Error);

TAVISK_PLATFORM_API SOCKET socket(int AddressFamily, int Type, int Protocol);
TAVISK_PLATFORM_API int closesocket(SOCKET Socket);
TAVISK_PLATFORM_API int bind(SOCKET Socket, const sockaddr *Name, int NameLength);
TAVISK_PLATFORM_API int listen(SOCKET Socket, int Backlog);
TAVISK_PLATFORM_API SOCKET accept(SOCKET Socket, sockaddr *Address, int *AddressLength);
TAVISK_PLATFORM_API int connect(SOCKET Socket, const sockaddr *Name, int NameLength);
TAVISK_PLATFORM_API int send(SOCKET Socket, const char *Buffer, int Length, int Flags);
TAVISK_PLATFORM_API int recv(SOCKET Socket, char *Buffer, int Length, int Flags);
// A datagram to INADDR_BROADCAST needs SO_BROADCAST (else WSAEACCES). It goes
// to the address in the environment variable TAVISK_BROADCAST when that holds
// a dotted address (tests set 127.255.255.255 to stay on the loopback
// network, where every socket bound to the any-address on the port hears
// it); otherwise to 255.255.255.255, and on a host without a route for that
// address to 127.255.255.255, so that servers on this computer still hear it.
TAVISK_PLATFORM_API int sendto(SOCKET Socket, const char *Buffer, int Length, int Flags,
                               const sockaddr *To, int ToLength);
// A datagram longer than Length fills the buffer and fails with WSAEMSGSIZE.
TAVISK_PLATFORM_API int recvfrom(SOCKET Socket, char *Buffer, int Length, int Flags,
                                 sockaddr *From, int *FromLength);
TAVISK_PLATFORM_API int shutdown(SOCKET Socket, int How);
TAVISK_PLATFORM_API int ioctlsocket(SOCKET Socket, LONG Command, u_long *Argument);
// Waits up to Timeout milliseconds (negative: for ever, 0: not at all) until
// one of the sockets can be read (POLLRDNORM: bytes, the peer's close or an
// error wait) or written (POLLWRNORM); the number of entries whose revents
// is not 0, 0 after the time-out, SOCKET_ERROR on failure. A handle that is
// no socket gets POLLNVAL. It does not re-enable a WSAAsyncSelect event:
// the receive that follows does.
TAVISK_PLATFORM_API int WSAPoll(LPWSAPOLLFD Sockets, ULONG Count, INT Timeout);
TAVISK_PLATFORM_API int setsockopt(SOCKET Socket, int Level, int Name, const char *Value,
                                   int Length);
TAVISK_PLATFORM_API int getsockopt(SOCKET Socket, int Level, int Name, char *Value,
                                   int *Length);
TAVISK_PLATFORM_API int getsockname(SOCKET Socket, sockaddr *Name, int *NameLength);
TAVISK_PLATFORM_API int getpeername(SOCKET Socket, sockaddr *Name, int *NameLength);

// Posts Message to Window (wParam the socket, lParam WSAMAKESELECTREPLY(event,
// error)) when an event of Events happens; Events 0 cancels. The socket
// becomes non-blocking. Each event is posted once and then waits for its
// re-enabling call: FD_READ for recv or recvfrom, FD_WRITE for a send that
// failed with WSAEWOULDBLOCK, FD_ACCEPT for accept; FD_CONNECT and FD_CLOSE
// come once. FD_CLOSE follows the peer's close once the bytes sent before it
// were read (when FD_READ is selected), so a handler that closes the socket
// on FD_CLOSE loses nothing. A new call re-enables every event, and an
// accepted socket starts with the listening socket's selection.
TAVISK_PLATFORM_API int WSAAsyncSelect(SOCKET Socket, HWND Window, UINT Message, LONG Events);

// Names and addresses. inet_ntoa and gethostbyname answer in storage of the
// calling thread, valid until its next call. gethostbyname knows dotted
// addresses, "localhost", this computer's names (its host name and computer
// name, which answer with the loopback address when the host lists no
// address for them) and the names the host resolves.
TAVISK_PLATFORM_API ULONG inet_addr(const char *Text);
TAVISK_PLATFORM_API char *inet_ntoa(in_addr Address);
// The host's own gethostname (size_t length) is an overload of this one:
// a call with a size_t length reaches it and gives the same name, though a
// short buffer then fails without a platform code.
TAVISK_PLATFORM_API int gethostname(char *Name, int NameLength);
TAVISK_PLATFORM_API hostent *gethostbyname(const char *Name);
