/*
 * Runs each available way of scanning for start codes on the same bytes and compares it with a
 * plain loop that is easy to check by eye. One group of tests covers the bare 00 00 01 prefix, the
 * other the search that skips a range of codes under a byte limit. A scan position is the last
 * byte of a three-byte window, so searches start at index 2 and a hit points at the 01.
 */
#include "mux/start_code_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<size_t> AllPrefixEnds(PrefixScan way, const std::vector<uint8_t>& bytes) {
  std::vector<size_t> ends;
  const uint8_t* end = bytes.data() + bytes.size();
  for (const uint8_t* scan = bytes.data() + 2; scan < end;) {
    const uint8_t* hit = FindStartCodePrefixEndUsing(way, scan, end);
    if (!hit) break;
    ends.push_back(static_cast<size_t>(hit - bytes.data()));
    // Going on one byte behind the hit cannot miss a prefix, as the next one ends at least three
    // bytes later.
    scan = hit + 1;
  }
  return ends;
}

std::vector<size_t> ObviousPrefixEnds(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> ends;
  for (size_t i = 2; i < bytes.size(); ++i)
    if (bytes[i - 2] == 0 && bytes[i - 1] == 0 && bytes[i] == 1) ends.push_back(i);
  return ends;
}

// Bytes rich in zeros and ones make prefixes, near misses (00 01, 00 00 00 01)
// and runs across every block boundary.
TEST(StartCodeScan, EveryWayFindsEveryPrefixInOrder) {
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(7);
  // With three zeros and two ones among eight entries, about one window in 28 is a prefix (3/8 *
  // 3/8 * 2/8).
  const uint8_t alphabet[] = {0, 0, 0, 1, 1, 0xB3, 0x47, 0xFF};
  for (size_t length : {3u, 17u, 33u, 64u, 65u, 4099u}) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) b = alphabet[random() % sizeof alphabet];
    const std::vector<size_t> expected = ObviousPrefixEnds(bytes);
    for (PrefixScan way : AvailablePrefixScans()) {
      SCOPED_TRACE(testing::Message() << "length " << length << " way " << static_cast<int>(way));
      EXPECT_EQ(AllPrefixEnds(way, bytes), expected);
    }
  }
}

TEST(StartCodeScan, APrefixEndingAtTheLastByteOfABlockOrTheRangeIsFound) {
  // Scanning starts at index 2, so blocks of 16, 32 and 64 bytes counted from there end at 17, 33
  // and 65.
  for (size_t at : {2u, 15u, 16u, 17u, 31u, 32u, 33u, 34u, 63u, 65u, 66u, 95u, 129u}) {
    std::vector<uint8_t> bytes(at + 1, 0x55);
    bytes[at - 2] = 0, bytes[at - 1] = 0, bytes[at] = 1;
    for (PrefixScan way : AvailablePrefixScans()) {
      SCOPED_TRACE(testing::Message() << "at " << at << " way " << static_cast<int>(way));
      EXPECT_EQ(FindStartCodePrefixEndUsing(way, bytes.data() + 2, bytes.data() + bytes.size()), bytes.data() + at);
      // With the range cut just before the 01, the prefix is incomplete and must not be reported.
      EXPECT_EQ(FindStartCodePrefixEndUsing(way, bytes.data() + 2, bytes.data() + at), nullptr);
    }
  }
}

// The skipping search, one window end at a time.
StartCodeSearch ObviousSkippingSearch(const uint8_t* scan, const uint8_t* end, int64_t left, int64_t limit) {
  const uint8_t* allowedEnd = scan + left;
  for (const uint8_t* at = scan; at < end && at < allowedEnd; ++at) {
    if (at[-2] != 0 || at[-1] != 0 || at[0] != 1) continue;
    // A prefix whose code lies outside 01 to AF, or beyond the range, ends the search.
    if (at + 1 >= end || at[1] < 0x01 || at[1] > 0xAF) return StartCodeSearch{at, nullptr, 0};
    // The fresh limit counts from the first window wholly behind the code. With the 01 at index 10
    // and a limit of 3, windows ending at 14, 15 and 16 are still tried.
    allowedEnd = at + 4 + limit;
    at += 3;
  }
  const uint8_t* stop = std::min(end, allowedEnd);
  // Returns where to resume and how much of the limit remains: 100 bytes without a prefix and a
  // limit of 100000 give stop at index 100 and 99902 left.
  return StartCodeSearch{nullptr, stop, allowedEnd - stop};
}

// Slice codes (01 to AF) among picture codes, with limits that run out
// before, at and after the end of the bytes.
TEST(StartCodeScan, TheSkippingSearchPassesOverSliceCodesWithAFreshLimitEach) {
  std::mt19937 random(11);
  // 01, 05 and AF are skipped as codes, while B0 lies just outside the range and stops the search.
  const uint8_t alphabet[] = {0, 0, 0, 1, 1, 0x05, 0xAF, 0xB0, 0xB3, 0x47};
  for (size_t length : {5u, 40u, 70u, 300u, 5000u}) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) b = alphabet[random() % sizeof alphabet];
    const uint8_t* scan = bytes.data() + 2;
    const uint8_t* end = bytes.data() + bytes.size();
    for (int64_t limit : {int64_t{3}, int64_t{20}, int64_t{100000}}) {
      const StartCodeSearch expected = ObviousSkippingSearch(scan, end, limit, limit);
      for (PrefixScan way : AvailablePrefixScans()) {
        SCOPED_TRACE(testing::Message() << "length " << length << " limit " << limit << " way " << static_cast<int>(way));
        const StartCodeSearch found = FindStartCodeSkippingUsing(way, scan, end, 0x01, 0xAF, limit, limit);
        EXPECT_EQ(found.hit, expected.hit);
        EXPECT_EQ(found.stop, expected.stop);
        EXPECT_EQ(found.left, expected.left);
      }
    }
  }
}

}  // namespace
