// The scheduler of one multiplex: takes over the job's settings, applies the
// output profile, creates the elementary inputs and the program-stream
// writer, and runs the loop that writes the sectors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mux/elementary_input.h"
#include "mux/engine_services.h"
#include "mux/mux_job.h"
#include "mux/packet_source.h"
#include "mux/ps_writer.h"
#include "mux/segmented_output.h"

class CVideoInput;

// Called once per loop iteration with the multiplexed position in whole
// seconds; null when no one listens.
using MuxProgressFunction = void (*)(double seconds);
// One pointer serves the whole process, so all engines in it share the listener. The call passes
// no context, so a listener has to keep its state elsewhere.
extern MuxProgressFunction MuxProgressCallback;

class CMuxEngine : public MuxEngineServices {
 public:
  static constexpr uint32_t kNavSectorSize = 2048;

  // The engine keeps a reference to output, which therefore has to outlive it. The job is taken as
  // non-const because the input set-up steps may change it; InitOutputProfile gets it read-only.
  CMuxEngine(CMuxJob& job, CSegmentedFileOutput& output, const char* extraSectorFile);
  ~CMuxEngine() override;
  // A copy's input and header pointers would still refer to objects of the first engine, so
  // copying is ruled out.
  CMuxEngine(const CMuxEngine&) = delete;
  CMuxEngine& operator=(const CMuxEngine&) = delete;

  // MuxEngineServices
  const MuxSyntax& Syntax() const override { return syntax_; }
  bool RunningOut() const override { return runningOut_; }
  Ticks RunOutPts() const override { return runOutPts_; }
  // Ticks run at 27 MHz: at 1,000,000 bytes per second, a sector of 2,048 bytes lasts 2,048 * 27 =
  // 55,296 ticks.
  Ticks BytesToTicks(int64_t bytes) const override;
  uint32_t PacketPayload(CPacketSource& source, bool buffers, bool pts, bool dts) override;
  uint32_t WritePacket(uint32_t maxPayload, CPacketSource& source, bool buffers, Ticks pts, Ticks dts,
                       int timestampFlags) override;
  void WriteNavSector() override;
  // Pairs with OutputWrittenTo: take a mark now, ask later whether the output has got that far.
  // This matters for lent payloads, whose bytes must stay in the input buffer until they are
  // written.
  uint64_t OutputMark() const override { return output_.NextMark(); }
  bool OutputWrittenTo(uint64_t mark) const override { return output_.WrittenTo(mark); }

  void RunMultiplex();

  // Set-up steps, public for the tests.
  void InitMultiplex();
  int RunInSectors() const;
  void OutputPrefix();
  uint32_t MuxDataRate() const { return muxDataRate_; }
  uint32_t MuxRate() const { return muxRate_; }
  Ticks VideoDelay() const { return videoDelay_; }
  Ticks AudioDelay() const { return audioDelay_; }
  const SystemHeaderRecord& SystemHeader() const { return systemHeader_; }
  const std::vector<CElementaryInput*>& Inputs() const { return inputs_; }
  int SectorTransportSize() const { return static_cast<int>(sectorTransportSize_); }

 private:
  // Not held in a member: the caller keeps the state, together with videoFirst and packetsLeft,
  // and AdvanceSegmentState updates them through references.
  enum class SegmentState { kStart, kMiddle, kRunOut };

  void InitOutputProfile(const CMuxJob& job);
  void InitInputStreams(CMuxJob& job);
  void InitStillsStreams(CMuxJob& job);
  void AddInput(std::unique_ptr<CElementaryInput> input);
  void LoadExtraSectors(const char* fileName);
  void SetPacketDataLimits(const PackHeaderRecord& pack, const SystemHeaderRecord* system);
  void EstimateDataRate();

  void SetPosAndScr(int64_t position);
  void MoveClockTo(int64_t position);
  // The pack and system headers that the next sector carries at the clock.
  void SelectHeaders();
  const PackHeaderRecord* CurrentPackHeader();
  void NextPosAndScr();
  void WriteRawSector(const uint8_t* sector, size_t length);
  void OutputPadding(bool vcdAudio);
  void InjectExtraSector();
  void OutputSuffix();
  void LogMuxStatus(int level);
  void MakeSystemHeader(const std::vector<const CPacketSource*>& sources, bool fixed, bool csps);
  void MakeSystemHeaderCurrent();
  std::vector<const CPacketSource*> SourcesOf(const std::vector<CElementaryInput*>& inputs) const;

  void StartNewSequence(bool& videoFirst, int& packetsLeft);
  bool AdvanceSegmentState(SegmentState& state, bool& videoFirst, int& packetsLeft);
  CElementaryInput* ChooseInput(bool videoFirst, Ticks& due) const;
  void SkipIdleClock();
  void ReportCompletions(std::vector<bool>& reported);
  void ReportEnd();
  bool AllCompleted() const;

  MuxSyntax syntax_;
  int packetsPerPack_ = 1;
  uint32_t dataRate_ = 0;
  int64_t maxSegmentSize_ = 0;
  uint32_t sectorTransportSize_ = 2048;
  int transportPrefixSectors_ = 0;

  uint32_t muxDataRate_ = 0;
  uint32_t muxRate_ = 0;
  bool runningOut_ = false;
  Ticks runOutPts_ = 0;
  SystemHeaderRecord systemHeader_;
  PackHeaderRecord packHeader_;
  const PackHeaderRecord* currentPackHeader_ = nullptr;
  Ticks packHeaderScr_ = 0;
  bool packHeaderDue_ = false;
  const SystemHeaderRecord* currentSystemHeader_ = nullptr;
  bool startOfNewPack_ = false;
  bool includeSystemHeader_ = false;
  int underRuns_ = 0;
  int underRunQuiet_ = 0;
  std::unique_ptr<CProgramStreamWriter> writer_;
  CSegmentedFileOutput& output_;
  int64_t bytesOutput_ = 0;
  Ticks ticksPerSector_ = 0;
  // Clock values need 64 bits: a signed 32-bit count of 27 MHz ticks would run out after about
  // 79.5 seconds.
  Ticks currentScr_ = 0;
  Ticks audioDelay_ = 0;
  Ticks videoDelay_ = 0;
  bool variableBitRate_ = false;
  // Owns the inputs; the three lists below hold plain pointers. Each input is its own heap object,
  // so its address survives growth of this vector. Members are destroyed in reverse order, so the
  // lists go first, and the inputs go before writer_ and the headers.
  std::vector<std::unique_ptr<CElementaryInput>> owned_;
  std::vector<CElementaryInput*> inputs_;
  std::vector<CVideoInput*> videoInputs_;
  std::vector<CElementaryInput*> audioInputs_;
  // Two padding sources are kept because the fill byte differs: 0x00 here, 0xFF for VCD audio.
  CPaddingSource paddingSource_;
  CVcdAudioPadSource vcdAudioPadSource_;
  int paddingSectors_ = 0;
  std::string extraSectorFile_;
  // Each entry is exactly 2,048 bytes, whatever sectorTransportSize_ holds; nextExtraSector_
  // indexes this list.
  std::vector<std::array<uint8_t, 2048>> extraSectors_;
  size_t nextExtraSector_ = 0;
  std::vector<uint8_t> navSector_;
};
