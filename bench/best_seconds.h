// The best wall-clock time of a few rounds of a benchmark step.
#pragma once

#include <algorithm>
#include <chrono>

template <typename F>
double BestSeconds(int rounds, F run) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}
