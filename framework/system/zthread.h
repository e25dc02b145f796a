#pragma once
// zThread: a thread object whose body is the derived class's Run().
//
// Start() creates the thread suspended; Resume() lets the body run. The
// running flag is set when Start() succeeds and cleared when the body returns
// (or when a thread that never ran is cancelled); the body's result becomes
// the exit code (1 or 0).
//
// Every thread is joined before its object goes. A derived class whose thread
// may still be running when it is destroyed must call Wait() in its own
// destructor: by the time this base destructor runs, the derived part (and
// its Run()) is gone. The base destructor still joins as a last resort, which
// is safe for a thread that has finished its body or was never resumed. A
// thread that was started but never resumed is cancelled on Wait() and on
// destruction: its body never runs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class zThread {
 public:
  zThread() = default;
  virtual ~zThread();
  zThread(const zThread&) = delete;
  zThread& operator=(const zThread&) = delete;

  // The thread body; its result is the exit code (true 1, false 0).
  virtual bool Run() = 0;

  // Creates the thread, suspended. False when it was already started.
  bool Start();
  // Lets a started thread run its body. False when not started or already running.
  bool Resume();
  // Threads cannot be stopped from outside on this platform: logs and answers false.
  bool Suspend();
  // Joins the thread (no time-out). A started thread that was never resumed
  // is cancelled first. Never called from the thread itself (logged, ignored).
  void Wait();
  // Same as Wait(); the object can be started again afterwards.
  void Close() { Wait(); }

  bool IsRunning() const { return running_.load(std::memory_order_acquire); }
  // 1 or 0 once the body has returned; -1 before that (or when cancelled).
  int32_t ExitCode() const { return exit_code_.load(std::memory_order_acquire); }

 private:
  void Main();

  std::thread thread_;
  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool resumed_ = false;
  bool cancelled_ = false;
  std::atomic<bool> running_{false};
  std::atomic<int32_t> exit_code_{-1};
};
