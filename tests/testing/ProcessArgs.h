#pragma once

#include <string>
#include <vector>

namespace tp::testing {

// The strings as the null-ended array a new process takes for its arguments or environment;
// it points into `strings`, which must outlive it and stay unchanged.
inline std::vector<char*> processArgs(std::vector<std::string>& strings) {
    std::vector<char*> p;
    p.reserve(strings.size() + 1);
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace tp::testing
