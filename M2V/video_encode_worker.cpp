/*
 * Hands pictures from the calling thread to one encoding thread. The queue, the closed flag and
 * the failure are guarded by one mutex, and one condition variable announces their changes to both
 * sides. An exception from the encoder is parked, ends the thread and is rethrown to the caller
 * after the join. Finish must come after the last Submit.
 */
#include "M2V/video_encode_worker.h"

#include <atomic>
#include <new>

namespace {

// A few pictures keep both threads busy; more would only cost memory.
constexpr size_t kQueuedPictures = 2;

std::atomic<bool> g_allowed{true};

}  // namespace

// thread_ is the last member declared, so everything Run touches exists before the thread starts.
VideoEncodeWorker::VideoEncodeWorker(std::function<void(const AVFrame*)> encode)
    : encode_(std::move(encode)), thread_(&VideoEncodeWorker::Run, this) {}

VideoEncodeWorker::~VideoEncodeWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool VideoEncodeWorker::Available() { return g_allowed && std::thread::hardware_concurrency() > 1; }

void VideoEncodeWorker::SetAllowed(bool allowed) { g_allowed = allowed; }

void VideoEncodeWorker::Submit(const AVFrame* picture) {
  FramePtr reference(av_frame_clone(picture));
  if (!reference) throw std::bad_alloc();
  std::unique_lock<std::mutex> lock(mutex_);
  // A failed worker takes no more pictures, so without the failure test a full queue would block
  // here forever.
  changed_.wait(lock, [&] { return queue_.size() < kQueuedPictures || failure_; });
  if (failure_) {
    lock.unlock();
    RethrowFailure();
  }
  queue_.push_back(std::move(reference));
  lock.unlock();
  changed_.notify_all();
}

void VideoEncodeWorker::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The null entry queues behind the waiting pictures, so the drain comes last; it may exceed
    // the picture limit.
    if (!failure_) queue_.push_back(nullptr);
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  RethrowFailure();
}

void VideoEncodeWorker::RethrowFailure() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  // After the join no other thread writes failure_, so it is read without the lock.
  if (failure_) std::rethrow_exception(failure_);
}

void VideoEncodeWorker::Run() {
  for (;;) {
    FramePtr picture;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      // An empty queue here means closed_ is set; entries still queued are encoded first.
      if (queue_.empty()) return;
      picture = std::move(queue_.front());
      queue_.pop_front();
    }
    changed_.notify_all();
    try {
      encode_(picture.get());
    } catch (...) {
      // The message was printed where the error was raised; the calling
      // thread ends the transcode with it.
      {
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::current_exception();
        queue_.clear();
      }
      changed_.notify_all();
      return;
    }
    if (!picture) return;
  }
}
