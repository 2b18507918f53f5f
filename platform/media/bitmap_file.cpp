/*
 * Writes a picture as a bitmap file. The headers and rows are first gathered in memory and then
 * written in one go, so an existing file is not truncated until all its new bytes are ready.
 */
#include "platform/media/bitmap_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/sys/win_types.h"

namespace media {
namespace {

// Builds the file byte by byte, so neither the machine's byte order nor padding inside the header
// structures reaches the file. Dword 0x12345678 comes out as 78 56 34 12.
class LittleEndianWriter {
 public:
  void Word(WORD v) {
    Byte(v & 0xFF);
    Byte(v >> 8);
  }
  void Dword(DWORD v) {
    Word(static_cast<WORD>(v & 0xFFFF));
    Word(static_cast<WORD>(v >> 16));
  }
  void Long(LONG v) { Dword(static_cast<DWORD>(v)); }
  void Bytes(const uint8_t* data, size_t size) { bytes_.insert(bytes_.end(), data, data + size); }
  const std::vector<uint8_t>& Result() const { return bytes_; }

 private:
  void Byte(unsigned v) { bytes_.push_back(static_cast<uint8_t>(v)); }
  std::vector<uint8_t> bytes_;
};

void WriteHeaders(LittleEndianWriter& out, const Rgb24Picture& picture) {
  const DWORD imageSize = static_cast<DWORD>(picture.bytes.size());
  const DWORD offset = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;
  BITMAPFILEHEADER file;
  file.bfType = kBitmapFileType;
  file.bfSize = offset + imageSize;
  file.bfOffBits = offset;
  out.Word(file.bfType);
  out.Dword(file.bfSize);
  out.Word(file.bfReserved1);
  out.Word(file.bfReserved2);
  out.Dword(file.bfOffBits);

  BITMAPINFOHEADER info;
  info.biWidth = picture.width;
  // A positive height marks the rows as bottom-up, which the row loop in WriteBitmapFile24 must
  // match.
  info.biHeight = picture.height;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = imageSize;
  out.Dword(info.biSize);
  out.Long(info.biWidth);
  out.Long(info.biHeight);
  out.Word(info.biPlanes);
  out.Word(info.biBitCount);
  out.Dword(info.biCompression);
  out.Dword(info.biSizeImage);
  out.Long(info.biXPelsPerMeter);
  out.Long(info.biYPelsPerMeter);
  out.Dword(info.biClrUsed);
  out.Dword(info.biClrImportant);
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so the rest is offered again from where it stopped.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WriteBitmapFile24(const std::filesystem::path& path, const Rgb24Picture& picture) {
  LittleEndianWriter out;
  WriteHeaders(out, picture);
  // Rows go out with their full stride, padding included; the format wants each row's length to be
  // a multiple of four bytes.
  for (int y = picture.height - 1; y >= 0; --y)
    out.Bytes(picture.bytes.data() + static_cast<size_t>(y) * picture.stride, picture.stride);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, out.Result());
  // close runs even after a failed write, so the descriptor is not leaked, and its own result
  // counts because a write error may show up only then.
  return close(fd) == 0 && written;
}

}  // namespace media
