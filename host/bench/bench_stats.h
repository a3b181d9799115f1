// Figures of the host's benchmark programs: samples in milliseconds, their
// median and range, printed with the ratio to the bare program's.
#ifndef ZANDREL_HOST_BENCH_BENCH_STATS_H_
#define ZANDREL_HOST_BENCH_BENCH_STATS_H_

#include <algorithm>
#include <cstdio>
#include <vector>

struct Samples {
  const char* name;
  std::vector<double> ms;

  double Median() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    if (n == 0) return 0;
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double Min() const { return *std::min_element(ms.begin(), ms.end()); }
  double Max() const { return *std::max_element(ms.begin(), ms.end()); }
};

// One line per program: its median, range and count, and its ratio to the
// median of `floor`.
inline void PrintAgainst(const Samples& measured, const Samples& floor) {
  std::printf("  %-44s %9.2f ms (%.2f to %.2f, n=%zu)  %.2fx\n",
              measured.name, measured.Median(), measured.Min(),
              measured.Max(), measured.ms.size(),
              measured.Median() / floor.Median());
}

// Prints `title`, then each of `measured` (anything with a `samples`
// member) against the first, the bare program's.
template <typename Measured>
void PrintComparison(const char* title, const std::vector<Measured>& measured) {
  std::printf("%s\n", title);
  for (const Measured& each : measured) {
    PrintAgainst(each.samples, measured.front().samples);
  }
}

#endif  // ZANDREL_HOST_BENCH_BENCH_STATS_H_
