// Address texts, the host's names and name look-up.
#include "platform/net/computer_name.h"
#include "platform/net/sockets.h"

#include "platform/kernel/errors.h"
#include "platform/net/internal/host_socket.h"
#include "platform/net/internal/socket_table.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace host = tavisk::net::host;

// The classic address syntax: one to four parts separated by dots, each
// decimal, octal (leading 0) or hexadecimal (leading 0x); the last part fills
// the bytes the others left. The text may end with white space.
ULONG inet_addr(const char *Text) {
  if (!Text)
    return INADDR_NONE;
  uint32_t Parts[4];
  int Count = 0;
  const char *P = Text;
  for (;;) {
    // Every part must start with a digit, which refuses empty text, leading white space, "1..2"
    // and a trailing dot as in "1.2.".
    if (!std::isdigit(static_cast<unsigned char>(*P)))
      return INADDR_NONE;
    uint64_t Value = 0;
    int Base = 10;
    // The leading 0 is consumed here. For a plain "0" the digit loop then finds nothing and Value
    // stays 0, which is the right result.
    if (*P == '0') {
      Base = 8;
      ++P;
      if (*P == 'x' || *P == 'X') {
        Base = 16;
        ++P;
        if (!std::isxdigit(static_cast<unsigned char>(*P)))
          return INADDR_NONE;
      }
    }
    for (;; ++P) {
      int Digit;
      unsigned char C = static_cast<unsigned char>(*P);
      if (std::isdigit(C))
        Digit = C - '0';
      else if (Base == 16 && std::isxdigit(C))
        Digit = std::tolower(C) - 'a' + 10;
      else
        break;
      // Reached by an 8 or 9 in an octal part, such as "08".
      if (Digit >= Base)
        return INADDR_NONE;
      // Value is at most 0xffffffff before this step, so the product fits in 64 bits and the test
      // below catches an overflow at the digit that causes it.
      Value = Value * static_cast<uint64_t>(Base) + static_cast<uint64_t>(Digit);
      if (Value > 0xffffffffu)
        return INADDR_NONE;
    }
    // Refuses a fifth part before it is written past the end of Parts.
    if (Count == 4)
      return INADDR_NONE;
    Parts[Count++] = static_cast<uint32_t>(Value);
    if (*P != '.')
      break;
    ++P;
  }
  if (*P != '\0' && !std::isspace(static_cast<unsigned char>(*P)))
    return INADDR_NONE;
  uint32_t Host = 0;
  switch (Count) {
  case 1:
    Host = Parts[0];
    break;
  case 2:
    if (Parts[0] > 0xff || Parts[1] > 0xffffff)
      return INADDR_NONE;
    Host = Parts[0] << 24 | Parts[1];
    break;
  case 3:
    if (Parts[0] > 0xff || Parts[1] > 0xff || Parts[2] > 0xffff)
      return INADDR_NONE;
    Host = Parts[0] << 24 | Parts[1] << 16 | Parts[2];
    break;
  default:
    for (int I = 0; I < 4; ++I)
      if (Parts[I] > 0xff)
        return INADDR_NONE;
    Host = Parts[0] << 24 | Parts[1] << 16 | Parts[2] << 8 | Parts[3];
    break;
  }
  return htonl(Host);
}

char *inet_ntoa(in_addr Address) {
  // One buffer per thread, valid until the thread's next call.
  static thread_local char Text[16];
  const UCHAR *B = &Address.S_un.S_un_b.s_b1;
  std::snprintf(Text, sizeof(Text), "%u.%u.%u.%u", B[0], B[1], B[2], B[3]);
  return Text;
}

static std::string computerName() {
  std::string Name = host::hostName();
  // Keeps the first label only: "node7.lan" ends as "NODE7". Without a dot, find returns npos and
  // substr keeps the whole name.
  Name = Name.substr(0, Name.find('.'));
  for (char &C : Name)
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  if (Name.size() > MAX_COMPUTERNAME_LENGTH)
    Name.resize(MAX_COMPUTERNAME_LENGTH);
  return Name;
}

BOOL GetComputerName(LPSTR Buffer, LPDWORD Size) {
  if (!Size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string Name = computerName();
  // Size counts the terminator on the way in and when the buffer is too small, but not on success:
  // for "NODE7" a short or null buffer sets 6, a successful call 5.
  if (!Buffer || *Size < Name.size() + 1) {
    *Size = static_cast<DWORD>(Name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(Buffer, Name.c_str(), Name.size() + 1);
  *Size = static_cast<DWORD>(Name.size());
  return TRUE;
}

int gethostname(char *Name, int NameLength) {
  if (!tavisk::net::requireStarted())
    return SOCKET_ERROR;
  std::string Host = host::hostName();
  // A name that does not fit with its terminator is refused whole; nothing is cut or partly
  // written.
  if (!Name || NameLength < 0 || static_cast<size_t>(NameLength) < Host.size() + 1)
    return tavisk::net::failWith(WSAEFAULT);
  std::memcpy(Name, Host.c_str(), Host.size() + 1);
  return 0;
}

namespace {
// gethostbyname's answer lives in one record per thread, valid until the
// thread's next call.
struct HostRecord {
  // Entry points into the members around it, so they must live as long as Entry is in use and the
  // pointers must be set again after any change.
  std::string Name;
  std::vector<uint32_t> Addresses;
  std::vector<char *> AddressPointers;
  char *NoAliases[1] = {nullptr};
  hostent Entry{};
};
} // namespace

static bool isLocalName(const char *Name) {
  return ::strcasecmp(Name, "localhost") == 0 ||
         ::strcasecmp(Name, host::hostName().c_str()) == 0 ||
         ::strcasecmp(Name, computerName().c_str()) == 0;
}

hostent *gethostbyname(const char *Name) {
  if (!tavisk::net::requireStarted())
    return nullptr;
  static thread_local HostRecord Record;
  // A null or empty name asks for this computer's own name.
  std::string Wanted = Name && *Name ? Name : host::hostName();
  std::vector<uint32_t> Addresses;
  ULONG Dotted = inet_addr(Wanted.c_str());
  // The dot is required because inet_addr also accepts a bare number: "10" is looked up as a name,
  // not taken as 0.0.0.10.
  if (Dotted != INADDR_NONE && std::strchr(Wanted.c_str(), '.')) {
    Addresses.push_back(Dotted);
  } else if (::strcasecmp(Wanted.c_str(), "localhost") == 0) {
    Addresses.push_back(htonl(INADDR_LOOPBACK));
  } else {
    long R = host::resolveName(Wanted, Addresses);
    if (R < 0 && isLocalName(Wanted.c_str())) {
      // A host that does not list its own name still answers for it.
      Addresses.assign(1, htonl(INADDR_LOOPBACK));
    } else if (R < 0) {
      // resolveName returns negated platform codes, so the sign change gives the value for the
      // last error.
      SetLastError(static_cast<DWORD>(-R));
      return nullptr;
    }
  }
  Record.Name = Wanted;
  Record.Addresses = std::move(Addresses);
  Record.AddressPointers.clear();
  // The pointers are taken only now that Record.Addresses has its final contents; growing the
  // vector later could move the elements and leave them dangling.
  for (uint32_t &A : Record.Addresses)
    Record.AddressPointers.push_back(reinterpret_cast<char *>(&A));
  Record.AddressPointers.push_back(nullptr);
  Record.Entry.h_name = Record.Name.data();
  Record.Entry.h_aliases = Record.NoAliases;
  Record.Entry.h_addrtype = AF_INET;
  Record.Entry.h_length = 4;
  Record.Entry.h_addr_list = Record.AddressPointers.data();
  return &Record.Entry;
}
