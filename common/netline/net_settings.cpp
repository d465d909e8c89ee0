/*
 * Reads each setting from the environment on every call, falling back to the default port or the
 * unscaled time when the text is missing, malformed or out of range.
 */
#include "common/netline/net_settings.h"

#include <cstdlib>

UINT netServerPort() {
  const char *Text = std::getenv("TAVISK_SERVER_PORT");
  if (!Text || !*Text)
    return NetDefaultServerPort;
  char *End = nullptr;
  long Port = std::strtol(Text, &End, 10);
  if (*End || Port <= 0 || Port > 65535)
    return NetDefaultServerPort;
  return UINT(Port);
}

DWORD netTime(DWORD Milliseconds) {
  const char *Text = std::getenv("TAVISK_NET_TIME_SCALE");
  if (!Text || !*Text || Milliseconds == 0)
    return Milliseconds;
  char *End = nullptr;
  double Scale = std::strtod(Text, &End);
  // Written as a negated comparison so that NaN is refused too.
  if (*End || !(Scale > 0) || Scale > 100)
    return Milliseconds;
  double Scaled = Milliseconds * Scale;
  if (Scaled < 1)
    return 1;
  // The cap stays one below 0xFFFFFFFF, which Win32 waits take as INFINITE.
  return Scaled >= 4294967294.0 ? 4294967294u : DWORD(Scaled);
}
