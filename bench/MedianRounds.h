#pragma once
// Seconds of every round of a benchmark program, by measure, and their medians, for ratios between
// measures at the end of the run.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace harmolade::bench {

inline std::map<std::string, std::vector<double>>& rounds() {
    static std::map<std::string, std::vector<double>> all;
    return all;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace harmolade::bench
