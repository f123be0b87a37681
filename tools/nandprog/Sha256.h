// SHA-256, for the report to identify the image a job programmed.
#pragma once
#include <string>
#include <vector>

#include "basetypes.h"

namespace nandprog {

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(const u8* data, size_t size);
inline std::string Sha256Hex(const std::vector<u8>& data) { return Sha256Hex(data.data(), data.size()); }

}  // namespace nandprog
