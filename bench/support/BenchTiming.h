#pragma once
// The figure of several runs of one measurement: their median, which one slow run (another process's turn
// on the machine) does not move. No runs answer 0.
#include <algorithm>
#include <vector>

namespace Bench {
inline double median(std::vector<double> runs) {
  if (runs.empty()) return 0;
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}
}  // namespace Bench
