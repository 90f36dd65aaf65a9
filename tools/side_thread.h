// Two pieces of work of one command at once: one on a thread of its own,
// the other on the calling thread. The side's work must touch nothing the
// caller's does (the stand-in host and the module stay on the caller's
// thread).
#ifndef STPROP_TOOLS_SIDE_THREAD_H
#define STPROP_TOOLS_SIDE_THREAD_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace stprop_tool {

// A queue from one thread to another that holds at most `capacity` items:
// push() waits while it is full. close() ends it after the items already
// in it; abort() ends it at once for both sides (a consumer that failed).
template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  // False when the queue was aborted: the item is dropped.
  bool push(T item) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_full_.wait(lock, [&] { return aborted_ || items_.size() < capacity_; });
    if (aborted_) return false;
    items_.push_back(std::move(item));
    lock.unlock();
    not_empty_.notify_one();
    return true;
  }
  // The next item, or false once the queue is closed and empty, or aborted.
  bool pop(T& item) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_empty_.wait(lock, [&] { return aborted_ || closed_ || !items_.empty(); });
    if (aborted_ || items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return true;
  }
  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    not_empty_.notify_all();
  }
  void abort() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      aborted_ = true;
    }
    not_empty_.notify_all();
    not_full_.notify_all();
  }

 private:
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable not_full_, not_empty_;
  std::deque<T> items_;
  bool closed_ = false;
  bool aborted_ = false;
};

// Runs side on a thread of its own while here runs on this one, and returns
// once both have finished: no thread outlives the call. An exception of
// either reaches the caller after both have finished; when both throw, the
// side's comes first (it does the work the command did first when both ran
// here). When no thread can be started, side runs here first, then here.
void run_beside(const std::function<void()>& side, const std::function<void()>& here);

}  // namespace stprop_tool

#endif
