#include "tools/nandprog/Names.h"

#include <algorithm>
#include <cctype>

namespace nandprog {

namespace {

// Letters and digits only, lower case: "Error bits allowed per page" and "error_bits" differ
// in what matters.
std::string Folded(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string ClosestName(const std::string& name, const std::vector<std::string>& candidates) {
    const std::string key = Folded(name);
    std::string best;
    size_t bestDistance = 0;
    for (const std::string& c : candidates) {
        const size_t d = EditDistance(key, Folded(c));
        if (best.empty() || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    // A third of the name may differ: a word swapped in a long feature name, a letter or two
    // in a short key.
    const size_t allowed = std::max<size_t>(2, key.size() / 3);
    return !best.empty() && bestDistance <= allowed ? best : std::string();
}

std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates) {
    const std::string c = ClosestName(name, candidates);
    return c.empty() ? std::string() : " (did you mean \"" + c + "\"?)";
}

}  // namespace nandprog
