/*
 * Runs the derived Run() on a std::thread that first waits at a gate until Resume opens it or Wait
 * cancels it. resumed_ and cancelled_ are guarded by gate_mutex_.
 */
#include "framework/system/zthread.h"

#include "framework/data_structure/zlog.h"

zThread::~zThread() { Wait(); }

bool zThread::Start() {
  if (thread_.joinable()) {
    ZLOG_ERROR("zThread::Start") << "Thread already started.\n";
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(gate_mutex_);
    resumed_ = false;
    cancelled_ = false;
  }
  exit_code_.store(-1, std::memory_order_release);
  // Set before the thread exists, so IsRunning is true as soon as Start returns.
  running_.store(true, std::memory_order_release);
  thread_ = std::thread(&zThread::Main, this);
  return true;
}

bool zThread::Resume() {
  if (!thread_.joinable()) return false;
  {
    std::lock_guard<std::mutex> guard(gate_mutex_);
    if (resumed_ || cancelled_) return false;
    resumed_ = true;
  }
  gate_.notify_one();
  return true;
}

bool zThread::Suspend() {
  ZLOG_WARNING("zThread::Suspend") << "Suspending a running thread is not supported.\n";
  return false;
}

void zThread::Wait() {
  if (!thread_.joinable()) return;
  // std::thread::join on the calling thread itself throws, so that case is logged and skipped.
  if (thread_.get_id() == std::this_thread::get_id()) {
    ZLOG_ERROR("zThread::Wait") << "A thread cannot wait for itself.\n";
    return;
  }
  {
    std::lock_guard<std::mutex> guard(gate_mutex_);
    if (!resumed_) cancelled_ = true;
  }
  gate_.notify_one();
  thread_.join();
}

void zThread::Main() {
  bool run = false;
  {
    std::unique_lock<std::mutex> guard(gate_mutex_);
    gate_.wait(guard, [this] { return resumed_ || cancelled_; });
    run = resumed_;
  }
  if (run) exit_code_.store(Run() ? 1 : 0, std::memory_order_release);
  // Cleared after the exit code is stored with release order, so a reader that sees false also
  // sees the final code.
  running_.store(false, std::memory_order_release);
}
