// The argument parsers of the reservation and memo verbs on arbitrary
// request lines (at most the 8191 bytes a request line keeps).
#include "tvserver/catalogue/catalogue_util.h"
#include "tvserver/catalogue/reserve_request.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::string Line(reinterpret_cast<const char *>(Data), Size > 8191 ? 8191 : Size);
  const char *Args = Line.c_str(); // a request line ends at its first zero byte
  for (bool WithRepeat : {false, true}) {
    tvserver::catalogue::ReserveRequest R;
    if (tvserver::catalogue::parseReserveRequest(Args, WithRepeat, &R) && R.Caption.size() > 256)
      std::abort();
  }
  std::string Memo = tvserver::catalogue::unescapeMemo(Args);
  if (Memo.size() > Line.size())
    std::abort();
  std::string Text;
  for (int Offset : {-1, 0, int(Line.size() / 2)})
    if (tvserver::catalogue::textArgument(Args, Offset, 16, &Text) && (Text.empty() || Text.size() > 16))
      std::abort();
  return 0;
}
