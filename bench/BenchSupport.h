// Shared pieces of the throughput benchmarks.
#pragma once
#include <cstddef>
#include <random>
#include <vector>

#include "basetypes.h"

// Reproducible random input, the same for every run so figures compare across changes.
inline std::vector<u8> BenchData(std::size_t bytes) {
    std::mt19937 rng(2048);
    std::vector<u8> d(bytes);
    for (u8& v : d) v = static_cast<u8>(rng());
    return d;
}
