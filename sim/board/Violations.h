// The board's record of protocol violations: accesses and bus cycles that real hardware would
// get wrong or not see at all. The board never crashes on them; it records a line each, and a
// test asserts the record empty.
#pragma once
#include <string>
#include <vector>

#include "basetypes.h"
#include "sim/nand/SimClock.h"

namespace sim {

enum class Width : u8 { W8 = 1, W16 = 2, W32 = 4 };

inline unsigned WidthBits(Width w) { return 8u * static_cast<unsigned>(w); }

class ViolationLog {
public:
    void Add(std::string text) { lines_.push_back(std::move(text)); }
    void Addf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    const std::vector<std::string>& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
};


}  // namespace sim
