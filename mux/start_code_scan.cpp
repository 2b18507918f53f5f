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

// One bit per window ending in the 64 bytes from scan on.
__attribute__((target("avx512bw"))) uint64_t Avx512Hits(const uint8_t* scan) {
  const __m512i zero = _mm512_setzero_si512();
  const __mmask64 ones = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(scan), _mm512_set1_epi8(1));
  const __mmask64 zeros1 = _mm512_mask_cmpeq_epi8_mask(ones, _mm512_loadu_si512(scan - 1), zero);
  return _mm512_mask_cmpeq_epi8_mask(zeros1, _mm512_loadu_si512(scan - 2), zero);
}

__attribute__((target("avx512bw"))) const uint8_t* ScanAvx512Blocks(const uint8_t*& scan, const uint8_t* end) {
  for (; end - scan >= 64; scan += 64)
    if (const uint64_t hits = Avx512Hits(scan)) return scan + __builtin_ctzll(hits);
  return nullptr;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512bw");
  return has;
}
#endif

// Where a skipping search may still find a prefix end: before bound, and
// left more after it once more bytes are there.
struct SkippingSearch {
  const uint8_t* end;
  uint8_t lowest, highest;
  int64_t limit;
  const uint8_t* bound = nullptr;
  int64_t left = 0;

  void Allow(const uint8_t* from, int64_t windows) {
    const int64_t there = end - from;
    bound = there > windows ? from + windows : end;
    left = there > windows ? 0 : windows - there;
  }
  // Whether the prefix ending at hit is passed over, with a fresh limit from
  // the first place the next one could end: after the code byte and two zeros.
  bool PassOver(const uint8_t* hit) {
    if (hit + 1 >= end || hit[1] < lowest || hit[1] > highest) return false;
    Allow(hit + 4, limit);
    return true;
  }
};

#ifdef VP_X86_VECTORS
// Passing over a prefix only moves the bound further, so every hit of a block
// stays inside it.
__attribute__((target("avx2"))) const uint8_t* SkipAvx2Blocks(const uint8_t*& scan, SkippingSearch& search) {
  for (; search.bound - scan >= 64; scan += 64)
    for (uint64_t hits = Avx2Hits(scan) | static_cast<uint64_t>(Avx2Hits(scan + 32)) << 32; hits; hits &= hits - 1)
      if (const uint8_t* hit = scan + __builtin_ctzll(hits); !search.PassOver(hit)) return hit;
  return nullptr;
}

__attribute__((target("avx512bw"))) const uint8_t* SkipAvx512Blocks(const uint8_t*& scan, SkippingSearch& search) {
  for (; search.bound - scan >= 64; scan += 64)
    for (uint64_t hits = Avx512Hits(scan); hits; hits &= hits - 1)
      if (const uint8_t* hit = scan + __builtin_ctzll(hits); !search.PassOver(hit)) return hit;
  return nullptr;
}
#endif

}  // namespace

const uint8_t* FindStartCodePrefixEndUsing(PrefixScan way, const uint8_t* scan, const uint8_t* end) {
#ifdef VP_X86_VECTORS
  if (way == PrefixScan::kAvx512)
    if (const uint8_t* hit = ScanAvx512Blocks(scan, end)) return hit;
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
  if (HasAvx512()) ways.push_back(PrefixScan::kAvx512);
#endif
  return ways;
}

namespace {

PrefixScan BestPrefixScan() {
#ifdef VP_X86_VECTORS
  return HasAvx512() ? PrefixScan::kAvx512 : HasAvx2() ? PrefixScan::kAvx2 : PrefixScan::kSse2;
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
  SkippingSearch search{end, lowest, highest, limit};
  search.Allow(scan, left);
  const uint8_t* hit = nullptr;
#ifdef VP_X86_VECTORS
  if (way == PrefixScan::kAvx512) hit = SkipAvx512Blocks(scan, search);
  if (way == PrefixScan::kAvx2) hit = SkipAvx2Blocks(scan, search);
  if (hit) return StartCodeSearch{hit, nullptr, 0};
#endif
  // The rest, shorter than a block unless a prefix passed over moves the bound.
  for (;;) {
    hit = scan < search.bound ? FindStartCodePrefixEndUsing(way, scan, search.bound) : nullptr;
    if (!hit) return StartCodeSearch{nullptr, search.bound, search.left};
    if (!search.PassOver(hit)) return StartCodeSearch{hit, nullptr, 0};
    scan = hit + 4;
  }
}

StartCodeSearch FindStartCodeSkipping(const uint8_t* scan, const uint8_t* end, uint8_t lowest, uint8_t highest,
                                      int64_t left, int64_t limit) {
  return FindStartCodeSkippingUsing(BestPrefixScan(), scan, end, lowest, highest, left, limit);
}
