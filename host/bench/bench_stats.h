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

// One line per program, its median against `floor`'s: "name  median (min
// to max, n samples)  ratio".
inline void PrintAgainst(const Samples& measured, const Samples& floor) {
  std::printf("  %-44s %9.2f ms (%.2f to %.2f, n=%zu)  %.2fx\n",
              measured.name, measured.Median(), measured.Min(),
              measured.Max(), measured.ms.size(),
              measured.Median() / floor.Median());
}

inline void PrintFloor(const Samples& floor) {
  std::printf("  %-44s %9.2f ms (%.2f to %.2f, n=%zu)  1.00x\n", floor.name,
              floor.Median(), floor.Min(), floor.Max(), floor.ms.size());
}

#endif  // ZANDREL_HOST_BENCH_BENCH_STATS_H_
