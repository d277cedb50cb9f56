// InFlight: one piece of work per key at a time (a list's first load, a service's
// creation) without holding the owner's lock while the work runs, so the work may
// call into other components. Other threads asking for the same key wait for it;
// the thread doing the work is told it re-entered instead of waiting for itself.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace ktrx {

template <class Key>
class InFlight {
 public:
  // With lock held on the owner's mutex: waits while another thread works on key.
  // False when the calling thread itself works on key.
  bool WaitFor(std::unique_lock<std::mutex>& lock, const Key& key) {
    for (;;) {
      auto it = busy_.find(key);
      if (it == busy_.end()) return true;
      if (it->second == std::this_thread::get_id()) return false;
      done_.wait(lock);
    }
  }

  // Made with the owner's lock held: marks key as worked on by the calling thread.
  // Its end, after that lock is released, takes mu to clear the mark and wakes the
  // threads waiting for key.
  class Guard {
   public:
    Guard(InFlight& f, std::mutex& mu, Key key) : f_(f), mu_(mu), key_(std::move(key)) {
      f_.busy_[key_] = std::this_thread::get_id();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      {
        std::lock_guard lock(mu_);
        f_.busy_.erase(key_);
      }
      f_.done_.notify_all();
    }

   private:
    InFlight& f_;
    std::mutex& mu_;
    Key key_;
  };
 private:
  std::map<Key, std::thread::id> busy_;
  std::condition_variable done_;
};

}  // namespace ktrx
