// The search for the 00 00 01 prefix of MPEG start codes, the one search the
// multiplexer runs over every byte of its video input.
#pragma once

#include <cstdint>
#include <vector>

enum class PrefixScan { kBytewise, kSse2, kAvx2 };

// The 01 of the first prefix whose 01 lies in [scan, end), or null; the two
// bytes before scan must be readable.
const uint8_t* FindStartCodePrefixEnd(const uint8_t* scan, const uint8_t* end);

// The same with one way of scanning, and the ways this processor offers.
const uint8_t* FindStartCodePrefixEndUsing(PrefixScan way, const uint8_t* scan, const uint8_t* end);
std::vector<PrefixScan> AvailablePrefixScans();
