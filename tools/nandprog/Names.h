// Suggestions for mistyped names: job-file keys and special features.
#pragma once
#include <string>
#include <vector>

namespace nandprog {

// The candidate closest to name (case and spacing count little), or "" when none is close
// enough to be a likely intent.
std::string ClosestName(const std::string& name, const std::vector<std::string>& candidates);

// " (did you mean \"X\"?)" for the closest candidate, or "".
std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates);

}  // namespace nandprog
