#include "mux/start_code_scan.h"

#include <gtest/gtest.h>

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
  std::mt19937 random(7);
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
  for (size_t at : {2u, 15u, 16u, 17u, 31u, 32u, 33u, 34u, 63u, 65u, 66u, 95u, 129u}) {
    std::vector<uint8_t> bytes(at + 1, 0x55);
    bytes[at - 2] = 0, bytes[at - 1] = 0, bytes[at] = 1;
    for (PrefixScan way : AvailablePrefixScans()) {
      SCOPED_TRACE(testing::Message() << "at " << at << " way " << static_cast<int>(way));
      EXPECT_EQ(FindStartCodePrefixEndUsing(way, bytes.data() + 2, bytes.data() + bytes.size()), bytes.data() + at);
      EXPECT_EQ(FindStartCodePrefixEndUsing(way, bytes.data() + 2, bytes.data() + at), nullptr);
    }
  }
}

}  // namespace
