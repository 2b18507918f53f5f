// Field-by-field writers for on-disc structures in explicit byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace burnkit {

inline void PutLE16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLE32(std::uint8_t* at, std::uint32_t v) {
  PutLE16(at, v & 0xFFFF);
  PutLE16(at + 2, v >> 16);
}
inline void PutLE64(std::uint8_t* at, std::uint64_t v) {
  PutLE32(at, static_cast<std::uint32_t>(v));
  PutLE32(at + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void PutBE16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v >> 8);
  at[1] = static_cast<std::uint8_t>(v);
}
inline void PutBE32(std::uint8_t* at, std::uint32_t v) {
  PutBE16(at, v >> 16);
  PutBE16(at + 2, v & 0xFFFF);
}
// ISO 9660 "both-byte order" fields: little-endian then big-endian.
inline void PutBoth16(std::uint8_t* at, std::uint32_t v) {
  PutLE16(at, v);
  PutBE16(at + 2, v);
}
inline void PutBoth32(std::uint8_t* at, std::uint32_t v) {
  PutLE32(at, v);
  PutBE32(at + 4, v);
}
inline void PutBytes(std::uint8_t* at, std::string_view text) {
  for (char c : text) *at++ = static_cast<std::uint8_t>(c);
}
// A text field padded with the given filler up to its width.
inline void PutPadded(std::uint8_t* at, std::size_t width, std::string_view text, char filler) {
  for (std::size_t i = 0; i < width; ++i)
    at[i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : filler);
}

}  // namespace burnkit
