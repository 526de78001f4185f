#pragma once

#include <string>

namespace tessarine {

// The program's file version ("0.7.0.26"), set by the build.
std::string VersaoPrograma();

} // namespace tessarine
