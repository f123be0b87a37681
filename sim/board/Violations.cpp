/*
 * Formats a violation printf-style and appends it as one log line, cut to 255 characters.
 */
#include "sim/board/Violations.h"

#include <cstdarg>
#include <cstdio>

namespace sim {

void ViolationLog::Addf(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    lines_.emplace_back(text);
}

}  // namespace sim
