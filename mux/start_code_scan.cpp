#include "mux/start_code_scan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VP_X86_VECTORS 1
#endif

namespace {

// A byte above 1 rules out three windows at once.
const uint8_t* ScanBytewise(const uint8_t* scan, const uint8_t* end) {
  while (scan < end) {
    if (*scan > 1) {
      scan += 3;
    } else if (*scan == 0) {
      ++scan;
    } else {
      if (scan[-1] == 0 && scan[-2] == 0) return scan;
      scan += 3;
    }
  }
  return nullptr;
}

#ifdef VP_X86_VECTORS
// Each block tests as many windows as it has bytes: a 01 with a zero byte
// one and two bytes in front of it. The scan stops at a hit or before the last partial
// block, which the bytewise scan finishes.
const uint8_t* ScanSse2Blocks(const uint8_t*& scan, const uint8_t* end) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  for (; end - scan >= 16; scan += 16) {
    const __m128i ones = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scan)), one);
    const __m128i zeros1 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scan - 1)), zero);
    const __m128i zeros2 = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scan - 2)), zero);
    const int hits = _mm_movemask_epi8(_mm_and_si128(ones, _mm_and_si128(zeros1, zeros2)));
    if (hits) return scan + __builtin_ctz(static_cast<unsigned>(hits));
  }
  return nullptr;
}

// One bit per window ending in the 32 bytes from scan on.
__attribute__((target("avx2"))) unsigned Avx2Hits(const uint8_t* scan) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1);
  const __m256i ones = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(scan)), one);
  const __m256i zeros1 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(scan - 1)), zero);
  const __m256i zeros2 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(scan - 2)), zero);
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(ones, _mm256_and_si256(zeros1, zeros2))));
}

// Two blocks a step: start codes are rare, so one test serves both.
__attribute__((target("avx2"))) const uint8_t* ScanAvx2Blocks(const uint8_t*& scan, const uint8_t* end) {
  for (; end - scan >= 64; scan += 64) {
    const uint64_t hits = Avx2Hits(scan) | static_cast<uint64_t>(Avx2Hits(scan + 32)) << 32;
    if (hits) return scan + __builtin_ctzll(hits);
  }
  return nullptr;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

const uint8_t* FindStartCodePrefixEndUsing(PrefixScan way, const uint8_t* scan, const uint8_t* end) {
#ifdef VP_X86_VECTORS
  if (way == PrefixScan::kAvx2)
    if (const uint8_t* hit = ScanAvx2Blocks(scan, end)) return hit;
  if (way != PrefixScan::kBytewise)
    if (const uint8_t* hit = ScanSse2Blocks(scan, end)) return hit;
#endif
  return ScanBytewise(scan, end);
}

std::vector<PrefixScan> AvailablePrefixScans() {
  std::vector<PrefixScan> ways{PrefixScan::kBytewise};
#ifdef VP_X86_VECTORS
  ways.push_back(PrefixScan::kSse2);
  if (HasAvx2()) ways.push_back(PrefixScan::kAvx2);
#endif
  return ways;
}

namespace {

PrefixScan BestPrefixScan() {
#ifdef VP_X86_VECTORS
  return HasAvx2() ? PrefixScan::kAvx2 : PrefixScan::kSse2;
#else
  return PrefixScan::kBytewise;
#endif
}

}  // namespace

const uint8_t* FindStartCodePrefixEnd(const uint8_t* scan, const uint8_t* end) {
  return FindStartCodePrefixEndUsing(BestPrefixScan(), scan, end);
}

StartCodeSearch FindStartCodeSkippingUsing(PrefixScan way, const uint8_t* scan, const uint8_t* end, uint8_t lowest,
                                           uint8_t highest, int64_t left, int64_t limit) {
  for (;;) {
    // After a prefix passed over right at the end, scan may lie a little past it.
    const uint8_t* bound = end - scan > left ? scan + left : end;
    const uint8_t* hit = scan < bound ? FindStartCodePrefixEndUsing(way, scan, bound) : nullptr;
    if (!hit) return StartCodeSearch{nullptr, bound, left - (bound - scan)};
    if (hit + 1 >= end || hit[1] < lowest || hit[1] > highest) return StartCodeSearch{hit, nullptr, 0};
    // The code byte and two zeros come first: no prefix ends before hit + 4.
    scan = hit + 4;
    left = limit;
  }
}

StartCodeSearch FindStartCodeSkipping(const uint8_t* scan, const uint8_t* end, uint8_t lowest, uint8_t highest,
                                      int64_t left, int64_t limit) {
  return FindStartCodeSkippingUsing(BestPrefixScan(), scan, end, lowest, highest, left, limit);
}
