// Big-endian fields of DVD-Video structures, read and written byte by byte.
#pragma once

#include <cstdint>

// Shifts keep the stored order independent of the host; bits above the low 16 are dropped, so
// 0x12345 becomes 23 45.
inline void StoreBE16(std::uint8_t* p, unsigned value) {
  p[0] = static_cast<std::uint8_t>(value >> 8);
  p[1] = static_cast<std::uint8_t>(value);
}
inline void StoreBE32(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 24);
  p[1] = static_cast<std::uint8_t>(value >> 16);
  p[2] = static_cast<std::uint8_t>(value >> 8);
  p[3] = static_cast<std::uint8_t>(value);
}
inline unsigned ReadBE16(const std::uint8_t* p) { return (unsigned(p[0]) << 8) | p[1]; }
// Each byte is widened to unsigned 32 bits first, so a top byte of 0x80 or more shifts by 24
// without overflow.
inline std::uint32_t ReadBE32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
