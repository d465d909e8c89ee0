// The program's texts with their one placeholder filled. The texts come
// from a resource library, so they are never used as printf formats: only
// "%s", "%d" and "%%" are recognised, anything else is copied.
#pragma once

#include <string>

namespace mpegdown {

std::string formatText(const std::string &Format, const std::string &Value);
std::string formatText(const std::string &Format, int Value);

} // namespace mpegdown
