/*
 * Copies the input streams of a domain sector by sector into VOB files and records the VOBUs on
 * the way. A sector is read straight into an output slot and rebased, scanned and possibly changed
 * there; a writer thread later writes the filled chunks. DomainWriter does this for one object
 * after another, and when an input ends it derives the start and end times of the object's VOBUs
 * from the collected video and audio data.
 */
#include "authoring/vob_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "authoring/author_log.h"
#include "platform/sys/byte_order.h"
#include "authoring/dvd_files.h"
#include "authoring/dvd_output_file.h"
#include "authoring/program_stream.h"
#include "authoring/stream_scan.h"
#include "mux/chunk_writer.h"
#include "platform/sys/input_file.h"

namespace {

constexpr int kChunkSectors = static_cast<int>(CChunkWriter::kChunkSize / kSectorSize);
// The last position in a sector that still has room for a four-byte start code.
constexpr int kLastPacketStart = 2044;

// The write-behind chunks: every input sector is copied into its slot
// in the chunk being filled, which a writer thread writes once it is full.
class VobOutput {
 public:
  // Title files count from 1, title-set menus use 0, and the manager's menu gets -1, for which
  // VobFileName adds no number.
  VobOutput(const std::string& baseName, DomainKind kind, DvdRunFiles* created)
      : baseName_(baseName), created_(created), fileNumber_(kind == kDomainTitles ? 1 : kind == kDomainTitleSetMenus ? 0 : -1),
        chunk_(writer_.Take(CChunkWriter::kChunkSize)) {}

  // The slot counts as filled at once, so a caller that does not use it must call DropSector
  // before asking for another. Use the pointer only until the next call, which may queue the
  // chunk.
  uint8_t* NextSector() {
    if (filled_ == kChunkSectors) Flush();
    return writer_.Bytes(chunk_).data() + kSectorSize * filled_++;
  }
  void DropSector() { --filled_; }
  // Queuing needs the descriptor of the open file. The queued chunk is left to the writer from
  // then on, so another one is taken.
  void Flush() {
    if (filled_ == 0) return;
    writer_.Queue(chunk_, static_cast<size_t>(filled_) * kSectorSize, file_.descriptor());
    filled_ = 0;
    chunk_ = writer_.Take(CChunkWriter::kChunkSize);
    if (writer_.Failed()) AuthorWriteFailed(writer_.LastWriteError());
  }
  // Queued chunks still refer to the descriptor, so the writer is drained before the file closes.
  void Close() {
    Flush();
    if (writer_.Drain()) AuthorWriteFailed(writer_.LastWriteError());
    file_.Close();
  }
  bool IsOpen() const { return file_.IsOpen(); }
  void Open() {
    const std::string name = VobFileName(baseName_, fileNumber_);
    RemoveOtherCaseEntries(name);
    file_ = DvdOutputFile(name, DvdOutputFile::kTruncate);
    NoteCreated(created_, name);
    sectorsInFile_ = 0;
  }
  void NextFile() { ++fileNumber_; }
  int fileNumber() const { return fileNumber_; }
  int sectorsInFile() const { return sectorsInFile_; }
  void CountSector() { ++sectorsInFile_; }

 private:
  std::string baseName_;
  DvdRunFiles* created_;
  int fileNumber_;
  int sectorsInFile_ = 0;
  DvdOutputFile file_;
  CChunkWriter writer_;  // stops before the file closes
  int chunk_;
  int filled_ = 0;
};

// An input program stream: a regular file, standard input ("-") or an open
// descriptor ("&" and its number), read in large blocks.
class InputStream {
 public:
  // "&3" reads descriptor 3 and closes it at the end, while standard input is left open. An &
  // without a digit after it is taken as a file name.
  explicit InputStream(const std::string& name) : block_(kBlockSectors * kSectorSize) {
    if (name == "-") {
      fd_ = STDIN_FILENO;
    } else if (name.size() > 1 && name[0] == '&' && std::isdigit(static_cast<unsigned char>(name[1]))) {
      fd_ = std::atoi(name.c_str() + 1);
      owned_ = true;
    } else {
      std::string problem;
      fd_ = OpenRegularInput(name, problem);
      owned_ = true;
      if (fd_ < 0) AuthorFatal("ERR:  Error opening %s: %s\n", name.c_str(), problem.c_str());
      posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
  }
  ~InputStream() {
    if (owned_) ::close(fd_);
  }
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // False at the end (a partial last sector is dropped).
  bool ReadSector(uint8_t* sector) {
    if (end_ - next_ < size_t{kSectorSize} && !Refill()) return false;
    std::memcpy(sector, block_.data() + next_, kSectorSize);
    next_ += kSectorSize;
    return true;
  }

 private:
  static constexpr size_t kBlockSectors = 256;

  // Moves the partial sector left to the front and reads more behind it.
  bool Refill() {
    const size_t rest = end_ - next_;
    std::memmove(block_.data(), block_.data() + next_, rest);
    next_ = 0;
    end_ = rest;
    // A pipe can return less than a sector per read, so reading goes on until one is complete.
    while (end_ < size_t{kSectorSize}) {
      const ssize_t n = ::read(fd_, block_.data() + end_, block_.size() - end_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      end_ += static_cast<size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  bool owned_ = false;
  std::vector<uint8_t> block_;
  size_t next_ = 0;
  size_t end_ = 0;
};

// Folds a program end code that follows a padding packet into the padding.
void MergeEndCode(uint8_t* sector) {
  int pos = 14;
  int paddingAt = -1;
  while (pos + 4 <= kSectorSize && sector[pos] == 0 && sector[pos + 1] == 0 && sector[pos + 2] == 1) {
    const int id = sector[pos + 3];
    if (id == kProgramEnd && paddingAt >= 0) {
      uint8_t* padding = sector + paddingAt;
      PutBE16(padding + 4, GetBE16(padding + 4) + 4);
      std::memset(sector + pos, 0, 4);
      return;
    }
    if (id < kPrivateStream1 || id > 0xEF || pos + 6 > kSectorSize) return;
    const int next = pos + 6 + static_cast<int>(GetBE16(sector + pos + 4));
    if (next > kLastPacketStart) return;
    paddingAt = id == kPaddingStream ? pos : -1;
    pos = next;
  }
}

// A VOBU whose times come from its video.
bool HasVideoTimes(const VobuEntry& v) { return v.hasVideo && v.firstVideoPts >= 0; }

// Gives 0 for standard input and for names that stat cannot find; when the total is 0,
// ReportProgress shows 100 percent.
int64_t InputSectors(const std::string& name) {
  struct stat st;
  if (name == "-" || ::stat(name.c_str(), &st) != 0) return 0;
  return st.st_size / kSectorSize;
}

struct FileState {
  uint32_t rebase = 0;
  uint32_t lastScr = 0;
  bool vobuStarted = false;
  VideoScanContext video;
  MpegAudioCursors audio{};
};

class DomainWriter {
 public:
  DomainWriter(const std::string& baseName, VideoObjectSet& set, DomainKind kind, const VobWriteOptions& options)
      : set_(set), kind_(kind), options_(options), output_(baseName, kind, options.created) {
    for (auto& object : set.objects) totalSectors_ += InputSectors(object->fileName);
  }

  void Run() {
    for (int i = 0; i < static_cast<int>(set_.objects.size()); ++i) WriteObject(*set_.objects[i], i + 1);
    output_.Close();
    LogStatus();
    AuthorLog("\n");
  }

 private:
  void WriteObject(VideoObject& object, int vobId) {
    object.vobId = vobId;
    AuthorLog("\nSTAT: Processing %s...\n", object.fileName.c_str());
    InputStream input(object.fileName);
    FileState file;
    for (;;) {
      // Splitting comes before the slot is taken, so the next sector goes into the new file, which
      // CopySector opens.
      SplitWhenFull();
      uint8_t* sector = output_.NextSector();
      if (kind_ == kDomainTitles) ReportProgress();
      if (!input.ReadSector(sector)) {
        output_.DropSector();
        break;
      }
      if (!CopySector(object, sector, file)) output_.DropSector();
    }
    // An input without a VOBU leaves nothing to finish, and the calls below need at least one
    // entry.
    if (object.vobus.empty()) return;
    FinishVobuVideo(set_, object.vobus.back(), file.video);
    ComputeVobuTimes(object);
    LogObjectTimes(object);
  }

  void SplitWhenFull() {
    if (!output_.IsOpen() || output_.sectorsInFile() < options_.splitSectors) return;
    output_.Close();
    if (kind_ != kDomainTitles) AuthorFatal("\nERR:  Menu VOB reached 1gb\n");
    output_.NextFile();
  }

  void ReportProgress() {
    AuthorLogBuffered("\n cursect=%d, sectnum=%d\n", domainSector_, static_cast<int>(totalSectors_));
    if (!options_.progress) return;
    const int percent = totalSectors_ > 0 ? static_cast<int>(int64_t(domainSector_) * 100 / totalSectors_) : 100;
    options_.progress(0, percent);
  }

  // False when the sector is not written (before the first VOBU).
  bool CopySector(VideoObject& object, uint8_t* sector, FileState& file) {
    if (HasStartCode(sector, kPackStart)) {
      const uint32_t scr = ReadScr(sector);
      if (scr < file.lastScr) AuthorFatal("ERR:  SCR moves backwards, remultiplex input.\n");
      file.lastScr = scr;
      // Until the first VOBU starts, the base follows the current SCR, so that VOBU's pack ends up
      // at 0: skipped packs at 1000 and 3000 and a navigation pack at 5000 give a base of 5000.
      if (!file.vobuStarted) file.rebase = scr;
    }
    RebaseTimestamps(sector, 0u - file.rebase);
    if (!output_.IsOpen()) output_.Open();
    // Must come after the rebase, since the navigation head is copied with its new SCR, and after
    // Open, which resets the sector count that the VOBU entry takes over.
    if (IsNavigationPack(sector)) StartVobu(object, sector, file);
    if (!file.vobuStarted) {
      AuthorLog("WARN: Skipping sector, waiting for first VOBU...\n");
      return false;
    }
    VobuEntry& vobu = object.vobus.back();
    vobu.lastSector = domainSector_;
    MergeEndCode(sector);
    ScanPackets(object, vobu, sector, file);
    ++domainSector_;
    output_.CountSector();
    return true;
  }

  // A 14-byte pack header and a system header of 6 + 18 bytes put the first private stream 2
  // packet at 38; the second is expected at 1024.
  bool IsNavigationPack(const uint8_t* sector) {
    if (!HasStartCode(sector + 14, kSystemHeader)) return false;
    if (HasStartCode(sector + 38, kPrivateStream2) && HasStartCode(sector + 1024, kPrivateStream2)) return true;
    AuthorLog("WARN: System header found, but PCI/DSI information is not where expected\n\t"
              "(make sure your system header is 18 bytes!)\n");
    return false;
  }

  void StartVobu(VideoObject& object, const uint8_t* sector, FileState& file) {
    // The previous VOBU still needs the old scan state, so it is finished before the new entry is
    // added and the state reset.
    if (file.vobuStarted) FinishVobuVideo(set_, object.vobus.back(), file.video);
    VobuEntry vobu;
    vobu.sector = domainSector_;
    vobu.fileSector = output_.sectorsInFile();
    vobu.fileNumber = output_.fileNumber();
    std::copy(sector, sector + kNavHeadBytes, vobu.navHead.begin());
    object.vobus.push_back(vobu);
    ++setVobus_;
    if (object.vobus.size() % 16 == 0) LogStatus();
    file.video.state = VideoScanState{};
    file.vobuStarted = true;
  }

  void LogStatus() {
    AuthorLog("STAT: VOBU %d at %dMB, %d PGCS\r", setVobus_, domainSector_ / 512, static_cast<int>(set_.chains.size()));
  }

  // Only the packet at byte 14 is looked at; audio and private packets without a PTS are passed
  // over.
  void ScanPackets(VideoObject& object, VobuEntry& vobu, uint8_t* sector, FileState& file) {
    const int id = sector[17];
    const bool video = id == kVideoStream;
    if (!HasStartCode(sector, kPackStart) || !(video || id == kPrivateStream1 || (id >= kFirstAudioStream && id <= 0xC7)))
      return;
    PesPacket packet;
    if (!ParsePesPacket(sector, 14, packet)) {
      AuthorLog("WARN: Skipping malformed packet in sector %d\n", domainSector_);
      return;
    }
    if (!video) {
      if (packet.ptsOffset) RecordPacketTime(object, sector, packet, domainSector_, file.audio);
      return;
    }
    vobu.hasVideo = true;
    ScanVideoPacket(set_, sector, packet, vobu, domainSector_, file.video);
    if (vobu.firstVideoPts < 0 && packet.ptsOffset) vobu.firstVideoPts = static_cast<int>(ReadPts(sector + packet.ptsOffset));
    // Set after the scan, which needs the old value for codes that began in the previous video
    // sector.
    file.video.lastVideoSector = domainSector_;
  }

  int LatestAudioEnd(const VideoObject& object) {
    int latest = 0;
    for (int c = 0; c < kAudioChannelCount; ++c)
      for (const AudioPacketTime& p : object.channels[c].packets) latest = std::max(latest, p.end);
    return latest;
  }

  // The start of a VOBU without video: its first audio packet, or its SCR.
  static int AudioStartOf(const VideoObject& object, const VobuEntry& vobu, bool& found) {
    found = false;
    int start = 0;
    for (int c = 0; c < kAudioChannelCount; ++c) {
      const auto& packets = object.channels[c].packets;
      // Packets were appended in sector order, so the first one at or after the VOBU's start can
      // be found by binary search; the earliest start over the channels wins.
      auto it = std::lower_bound(packets.begin(), packets.end(), vobu.sector,
                                 [](const AudioPacketTime& p, int sector) { return p.sector < sector; });
      if (it == packets.end()) continue;
      if (!found || it->start < start) start = it->start;
      found = true;
    }
    return start;
  }

  void ComputeVobuTimes(VideoObject& object) {
    const int latestAudio = LatestAudioEnd(object);
    const int frame = TicksPerFrame(set_);
    auto& vobus = object.vobus;
    const int count = static_cast<int>(vobus.size());
    for (int i = 0; i < count; ++i) {
      VobuEntry& v = vobus[i];
      if (HasVideoTimes(v)) {
        // The PTS belongs to the first coded picture, but leading pictures are shown earlier. With
        // 3600 ticks per frame, a PTS of 10800, 4 leading fields and 24 in all, the VOBU runs from
        // 3600 to 46800.
        v.videoStart = v.firstVideoPts - (v.leadingFields * frame) / 2;
        v.videoEnd = v.videoStart + (v.fields * frame) / 2;
        v.start = v.videoStart;
        v.end = v.videoEnd;
        continue;
      }
      if (i == 0)
        AuthorFatal("ERR:  Cannot infer pts for VOBU if there is no audio or video and it is the\n"
                    "ERR:  first VOBU.\n");
      bool found;
      int start = AudioStartOf(object, v, found);
      if (!found) {
        AuthorLog("WARN: Cannot detect pts for VOBU if there is no audio or video\nWARN: Using SCR instead.\n");
        start = static_cast<int>(ReadScr(v.navHead.data())) + 588;
      }
      const int previousStart = vobus[i - 1].start;
      // Rounds up to whole frames after the previous start: with 3600 before, 12000 found and 3600
      // per frame, 3 steps give 14400. A start that is not later gives 0 steps.
      const int steps = start > previousStart ? (start - previousStart + frame - 1) / frame : 0;
      v.start = previousStart + steps * frame;
      // Replaces the end of the previous VOBU, even one computed from video, so that the two join
      // without a gap.
      vobus[i - 1].end = v.start;
      if (i == count - 1) v.end = std::max(latestAudio, v.start + frame);
    }
    FixEndsBeforeVideo(object);
  }

  // A VOBU without video that is followed by one with video ends where the
  // video VOBU starts; the start is known only once that one is computed.
  static void FixEndsBeforeVideo(VideoObject& object) {
    auto& vobus = object.vobus;
    for (size_t i = 0; i + 1 < vobus.size(); ++i)
      if (!HasVideoTimes(vobus[i]) && HasVideoTimes(vobus[i + 1])) vobus[i].end = vobus[i + 1].start;
  }

  void LogObjectTimes(const VideoObject& object) {
    std::string line = "\nINFO: Video pts = " + FormatTicks(object.vobus.front().videoStart) + " .. ";
    auto lastVideo = std::find_if(object.vobus.rbegin(), object.vobus.rend(), [](const VobuEntry& v) { return v.hasVideo; });
    line += lastVideo == object.vobus.rend() ? "??" : FormatTicks(lastVideo->videoEnd);
    for (int c = 0; c < kChannelCount; ++c) {
      const auto& packets = object.channels[c].packets;
      if (packets.empty()) continue;
      line += "\nINFO: Audio[" + std::to_string(c) + "] pts = " + FormatTicks(packets.front().start) + " .. " +
              FormatTicks(packets.back().end);
    }
    AuthorLog("%s\n", line.c_str());
  }

  VideoObjectSet& set_;
  DomainKind kind_;
  VobWriteOptions options_;
  VobOutput output_;
  int64_t totalSectors_ = 0;
  // Counts written sectors only, over all files of the domain; VOBUs and audio packets are stored
  // with this number.
  int domainSector_ = 0;
  int setVobus_ = 0;
};

}  // namespace

std::string VobFileName(const std::string& baseName, int fileNumber) {
  if (fileNumber < 0) return baseName;
  return baseName + "_" + std::to_string(fileNumber) + ".VOB";
}

void WriteVobs(const std::string& baseName, VideoObjectSet& set, DomainKind kind, const VobWriteOptions& options) {
  // Titles can span several numbered files, so parts under this base name are removed before new
  // ones are written.
  if (kind == kDomainTitles) RemoveTitleVobParts(baseName);
  DomainWriter(baseName, set, kind, options).Run();
}
