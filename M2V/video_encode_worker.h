// The MPEG-2 encoding and writing of one video output on a thread of its own,
// fed pictures in order through a small bounded queue. The calling thread
// keeps reading, decoding, scaling, sound, progress and the message pump; the
// encoder sees the same pictures in the same order as on one thread, so the
// output is the same byte for byte.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/libav/handles.h"

class VideoEncodeWorker {
 public:
  // `encode` encodes and writes one picture, or drains the encoder for
  // nullptr; it runs on the worker thread only.
  explicit VideoEncodeWorker(std::function<void(const AVFrame*)> encode);
  // Stops without draining (the run is being abandoned) and joins.
  ~VideoEncodeWorker();

  // Queues a reference to the picture, waiting while the queue is full.
  // Rethrows the worker's error on the calling thread.
  void Submit(const AVFrame* picture);
  // Drains the encoder, waits for the last write and joins; rethrows the
  // worker's error.
  void Finish();

  // Whether the engine gives encoding a thread of its own: on a machine with
  // more than one core, unless switched off (the single-threaded loop that
  // tests and benchmarks compare against).
  static bool Available();
  static void SetAllowed(bool allowed);

 private:
  void Run();
  void RethrowFailure();

  std::function<void(const AVFrame*)> encode_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FramePtr> queue_;  // a null entry asks for the drain
  bool closed_ = false;         // no more work will come
  std::exception_ptr failure_;
  std::thread thread_;
};
