// The search for the 00 00 01 prefix of MPEG start codes, the one search the
// multiplexer runs over every byte of its video input.
#pragma once

#include <cstdint>
#include <vector>

enum class PrefixScan { kBytewise, kSse2, kAvx2, kAvx512 };

// The 01 of the first prefix whose 01 lies in [scan, end), or null; the two
// bytes before scan must be readable.
const uint8_t* FindStartCodePrefixEnd(const uint8_t* scan, const uint8_t* end);

// The same with one way of scanning, and the ways this processor offers.
const uint8_t* FindStartCodePrefixEndUsing(PrefixScan way, const uint8_t* scan, const uint8_t* end);
std::vector<PrefixScan> AvailablePrefixScans();

// A search that passes over the prefixes whose code byte, the byte after
// their 01, lies before end and within [lowest, highest] (lowest above 0), as
// slice codes are passed over while looking for the next picture. At most
// `left` prefix ends from scan on are tried, and after each prefix passed
// over at most `limit` from the first place another prefix could end. A
// search that reaches end goes on from there with what it returns. The two
// bytes before scan must be readable.
struct StartCodeSearch {
  const uint8_t* hit = nullptr;   // the 01 of the first prefix not passed over
  const uint8_t* stop = nullptr;  // no hit: the first prefix end not tried
  int64_t left = 0;               // no hit: prefix ends still allowed from stop on
};
StartCodeSearch FindStartCodeSkipping(const uint8_t* scan, const uint8_t* end, uint8_t lowest, uint8_t highest,
                                      int64_t left, int64_t limit);
StartCodeSearch FindStartCodeSkippingUsing(PrefixScan way, const uint8_t* scan, const uint8_t* end, uint8_t lowest,
                                           uint8_t highest, int64_t left, int64_t limit);
