// Both-byte-order and text fields of the disc image, on top of the shared
// byte-order helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/sys/byte_order.h"

namespace burnkit {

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
