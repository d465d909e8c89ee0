// The file title a capsule's name becomes: characters that a file name may
// not hold (and on a Japanese system every ASCII sign) are replaced.
#pragma once

#include <string>

namespace mpegdown {

// Japanese: each ASCII sign becomes its full-width form; otherwise the
// characters : < > \ / * ? | " become underscores. Multibyte characters
// are never touched.
std::string MakeFileTitle(const std::string &Name, bool Japanese);

// The first Bytes bytes of Text, without cutting a UTF-8 sequence.
std::string cutUtf8(const std::string &Text, size_t Bytes);

} // namespace mpegdown
