/*
 * Decodes and encodes JPEG pictures by connecting libjpeg to an ImageStream. The library pulls and
 * pushes bytes through the callbacks of JpegStreamManager, while the two methods move one line at
 * a time between the picture's rows and the library's scanlines. A fatal error arrives in
 * JpegErrorExit, which jumps instead of returning, so library calls that can fail run inside
 * GuardedCall with err.recovery, and the method then returns false. The error manager must be
 * installed before the library object is created.
 */
#include "imaging/jpeg_image.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "imaging/c_error_guard.h"

namespace {

constexpr std::size_t kBufferSize = 4096;
// Progressive files have a dozen scans; hundreds only serve to make the
// decoder spin.
constexpr int kMaxScans = 500;

// The stream side of libjpeg: both directions' managers over one ImageStream
// and one 4 KiB buffer. Each procedure finds the manager as the object that
// holds the half it was given.
struct JpegStreamManager {
  jpeg_destination_mgr destination{};
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  ImageStream* stream = nullptr;
  JOCTET* buffer = nullptr;
  bool startOfFile = false;
  bool endOfData = false;  // the buffer holds the end marker put in after the data

  explicit JpegStreamManager(ImageStream* s);
  ~JpegStreamManager() { delete[] buffer; }
  JpegStreamManager(const JpegStreamManager&) = delete;
  JpegStreamManager& operator=(const JpegStreamManager&) = delete;
};

// libjpeg holds the address of the source member, so stepping back by its offset gives the
// manager; this works just for a source that lives inside a JpegStreamManager.
JpegStreamManager* ManagerOf(jpeg_source_mgr* source) {
  return reinterpret_cast<JpegStreamManager*>(reinterpret_cast<char*>(source) -
                                              offsetof(JpegStreamManager, source));
}
JpegStreamManager* ManagerOf(jpeg_destination_mgr* destination) {
  return reinterpret_cast<JpegStreamManager*>(reinterpret_cast<char*>(destination) -
                                              offsetof(JpegStreamManager, destination));
}

// libjpeg's standard error manager, its error exit replaced so that the
// library's message lands in the picture's last-error text before the jump.
struct JpegErrorManager {
  // Must stay the first member: JpegErrorExit casts cinfo->err, which points here, to the whole
  // struct.
  jpeg_error_mgr library{};
  std::jmp_buf recovery;
  char* text = nullptr;
  const char* ownMessage = nullptr;  // set for errors the codec raises itself
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (err->ownMessage)
    std::snprintf(err->text, JMSG_LENGTH_MAX, "%s", err->ownMessage);
  else
    (*cinfo->err->format_message)(cinfo, err->text);
  // The jump skips the destructors of the frames it leaves, so objects that need one belong
  // outside the guarded lambdas.
  std::longjmp(err->recovery, 1);
}

void InstallErrorManager(JpegErrorManager& err, jpeg_common_struct& cinfo, char* text) {
  cinfo.err = jpeg_std_error(&err.library);
  // Comes after jpeg_std_error, which fills in the default handlers and would overwrite it.
  err.library.error_exit = JpegErrorExit;
  err.text = text;
}

void JpegInitDestination(j_compress_ptr cinfo) {
  JpegStreamManager* m = ManagerOf(cinfo->dest);
  m->destination.next_output_byte = m->buffer;
  m->destination.free_in_buffer = kBufferSize;
}

boolean JpegEmptyOutputBuffer(j_compress_ptr cinfo) {
  JpegStreamManager* m = ManagerOf(cinfo->dest);
  // The call means the whole buffer is full, and libjpeg may not have updated free_in_buffer, so
  // the full size is written.
  if (m->stream->Write(m->buffer, 1, kBufferSize) != kBufferSize) ERREXIT(cinfo, JERR_FILE_WRITE);
  m->destination.next_output_byte = m->buffer;
  m->destination.free_in_buffer = kBufferSize;
  return TRUE;
}

void JpegTermDestination(j_compress_ptr cinfo) {
  JpegStreamManager* m = ManagerOf(cinfo->dest);
  std::size_t count = kBufferSize - m->destination.free_in_buffer;
  if (count != 0 && m->stream->Write(m->buffer, 1, count) == 0) ERREXIT(cinfo, JERR_FILE_WRITE);
  // Buffered output may fail as late as the flush, so the error state is read after it.
  m->stream->Flush();
  if (m->stream->HasError()) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void JpegInitSource(j_decompress_ptr cinfo) { ManagerOf(cinfo->src)->startOfFile = true; }

// An early end of the stream is a warning: the decoder is given an
// end-of-image code and completes the picture from what it has.
boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
  JpegStreamManager* m = ManagerOf(cinfo->src);
  std::size_t count = m->stream->Read(m->buffer, 1, kBufferSize);
  if (count == 0) {
    // Nothing at the very start means an empty stream, which is an error; later on it is a
    // truncated picture.
    if (m->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    m->buffer[0] = 0xFF;
    m->buffer[1] = JPEG_EOI;
    count = 2;
    m->endOfData = true;
  }
  m->source.next_input_byte = m->buffer;
  m->source.bytes_in_buffer = count;
  m->startOfFile = false;
  return TRUE;
}

void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  JpegStreamManager* m = ManagerOf(cinfo->src);
  // Skipping 5000 with 1000 in the buffer leaves 4000; a refill of 4096 then ends the loop, the
  // pointer moves 4000 and 96 bytes remain.
  while (count > static_cast<long>(m->source.bytes_in_buffer)) {
    count -= static_cast<long>(m->source.bytes_in_buffer);
    JpegFillInputBuffer(cinfo);
    // A skip past the end stops at the end marker instead of asking for
    // more, two made-up bytes at a time, for up to 64 KB.
    if (m->endOfData) return;
  }
  m->source.next_input_byte += count;
  m->source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void JpegTermSource(j_decompress_ptr) {}

void JpegCountScans(j_common_ptr cinfo) {
  // The scan number belongs to the decompressor struct, so the cast below needs this check first.
  if (!cinfo->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    reinterpret_cast<JpegErrorManager*>(cinfo->err)->ownMessage = "Too many scans in JPEG file";
    (*cinfo->err->error_exit)(cinfo);
  }
}

JpegStreamManager::JpegStreamManager(ImageStream* s) : stream(s), buffer(new JOCTET[kBufferSize]) {
  destination.init_destination = JpegInitDestination;
  destination.empty_output_buffer = JpegEmptyOutputBuffer;
  destination.term_destination = JpegTermDestination;
  source.init_source = JpegInitSource;
  source.fill_input_buffer = JpegFillInputBuffer;
  source.skip_input_data = JpegSkipInputData;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = JpegTermSource;
  progress.progress_monitor = JpegCountScans;
}

LONG DensityToDpi(UINT8 unit, UINT16 density) {
  // Unit 2 is dots per centimetre: 118 * 254 / 100 = 299. Other units pass unchanged.
  return unit == 2 ? density * 254 / 100 : density;
}

}  // namespace

bool JpegImage::ReadImage(ImageStream* stream) {
  if (!stream) return false;
  JpegErrorManager err;
  JpegStreamManager manager(stream);
  jpeg_decompress_struct cinfo{};
  InstallErrorManager(err, *reinterpret_cast<jpeg_common_struct*>(&cinfo), info.lastError);
  if (!GuardedCall(err.recovery, [&] { jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo); }))
    return false;
  // Lives in the method's own frame, outside the guarded lambdas, so it frees the library's memory
  // on each return below, also after a jump.
  struct Destroy {
    jpeg_decompress_struct& cinfo;
    ~Destroy() { jpeg_destroy_decompress(&cinfo); }
  } destroy{cinfo};
  // Creating the object clears the struct, so these are set afterwards.
  cinfo.src = &manager.source;
  cinfo.progress = &manager.progress;

  if (!GuardedCall(err.recovery, [&] { jpeg_read_header(&cinfo, TRUE); })) return false;
  // Colour comes out as blue, green, red: the picture's own byte order.
  if (cinfo.out_color_space == JCS_RGB) cinfo.out_color_space = JCS_EXT_BGR;
  if (!GuardedCall(err.recovery, [&] { jpeg_start_decompress(&cinfo); })) return false;

  const int components = cinfo.output_components;
  // The output size and component count are settled by jpeg_start_decompress. One component gives
  // 8 bits a pixel, three give 24.
  if (!Allocate(static_cast<LONG>(cinfo.output_width), static_cast<LONG>(cinfo.output_height), 8 * components,
                kImageJpeg)) {
    SetLastError("Can't allocate memory");
    return false;
  }
  SetDpiX(DensityToDpi(cinfo.density_unit, cinfo.X_density));
  SetDpiY(DensityToDpi(cinfo.density_unit, cinfo.Y_density));
  if (cinfo.jpeg_color_space == JCS_GRAYSCALE) SetGreyPalette();

  // Four-component lines need a side buffer, since their pixels are stored in the row as three
  // bytes; other lines are decoded straight into the row. The buffer belongs to the library's
  // image pool and goes with cinfo.
  JSAMPARRAY line = nullptr;
  if (components == 4 &&
      !GuardedCall(err.recovery, [&] {
        line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                          cinfo.output_width * 4, 1);
      }))
    return false;

  const std::size_t width = cinfo.output_width;
  while (cinfo.output_scanline < cinfo.output_height) {
    if (info.cancel) return false;
    // JPEG lines come top first and row 0 is the bottom: in a picture 100 high, scanline 0 goes to
    // row 99.
    BYTE* row = Row(Height() - 1 - static_cast<LONG>(cinfo.output_scanline));
    JSAMPROW target = components == 4 ? line[0] : row;
    JDIMENSION read = 0;
    if (!GuardedCall(err.recovery, [&] { read = jpeg_read_scanlines(&cinfo, &target, 1); })) return false;
    if (read == 0) break;
    if (components == 4) {
      // C, M, Y, K to blue, green, red.
      for (std::size_t x = 0; x < width && 3 * x + 3 <= info.stride; ++x) {
        const JSAMPLE* p = target + 4 * x;
        // The samples are taken as inverted, 255 meaning no ink. For 200, 100, 50, 128: blue is 50
        // * 128 / 255 = 25, green 50 and red 100.
        row[3 * x] = static_cast<BYTE>(p[2] * p[3] / 255);
        row[3 * x + 1] = static_cast<BYTE>(p[1] * p[3] / 255);
        row[3 * x + 2] = static_cast<BYTE>(p[0] * p[3] / 255);
      }
    }
  }
  return GuardedCall(err.recovery, [&] { jpeg_finish_decompress(&cinfo); });
}

bool JpegImage::WriteImage(ImageStream* stream) {
  if (!stream) return false;
  // An 8-bit row is written as grey levels, so its palette must be the grey one.
  const bool grey = BitCount() == 8 && HasGreyPalette();
  if (!dib || (BitCount() != 24 && !grey)) {
    SetLastError("JPEG can save only RGB or GreyScale images");
    return false;
  }
  JpegErrorManager err;
  JpegStreamManager manager(stream);
  jpeg_compress_struct cinfo{};
  InstallErrorManager(err, *reinterpret_cast<jpeg_common_struct*>(&cinfo), info.lastError);
  if (!GuardedCall(err.recovery, [&] { jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo); }))
    return false;
  struct Destroy {
    jpeg_compress_struct& cinfo;
    ~Destroy() { jpeg_destroy_compress(&cinfo); }
  } destroy{cinfo};
  cinfo.dest = &manager.destination;
  cinfo.image_width = static_cast<JDIMENSION>(Width());
  cinfo.image_height = static_cast<JDIMENSION>(Height());
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;

  JSAMPARRAY line = nullptr;
  const bool started = GuardedCall(err.recovery, [&] {
    // Picks defaults from in_color_space, so that is set before, and quality and density after, or
    // they would be overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, info.quality, TRUE);
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;
    cinfo.X_density = static_cast<UINT16>(info.dpiX);
    cinfo.Y_density = static_cast<UINT16>(info.dpiY);
    jpeg_start_compress(&cinfo, TRUE);
    line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                      info.stride + 8, 1);
  });
  if (!started) return false;
  for (LONG y = Height() - 1; y >= 0; --y) {
    // The red and blue swap works on a copy, so the picture keeps its own byte order.
    std::memcpy(line[0], Row(y), info.stride);
    if (!grey) SwapRedBlue(line[0], info.stride);
    if (!GuardedCall(err.recovery, [&] { jpeg_write_scanlines(&cinfo, line, 1); })) return false;
  }
  // The last buffered bytes go out in here through JpegTermDestination, so a write error can still
  // make the save fail.
  return GuardedCall(err.recovery, [&] { jpeg_finish_compress(&cinfo); });
}
