// The deadlines by which the heads of requests must have come on `serve`'s
// connections. A client that never finishes a head, sending a byte now and then
// so that its connection never falls silent, is cut off once its deadline has
// passed: a thread of its own looks once a second and shuts the socket down,
// and the engine then closes the connection as for any client that went.
// Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

class HeadDeadlines {
 public:
  // One connection's deadline.
  class Entry {
   public:
    explicit Entry(int socket) : socket_(socket) {}

   private:
    friend class HeadDeadlines;
    int socket_;
    std::atomic<int64_t> due_{0};  // steady-clock nanoseconds; 0 for none
    std::list<Entry>::iterator self_;
  };

  // A head is due `allowed` after the connection starts waiting for it.
  explicit HeadDeadlines(std::chrono::nanoseconds allowed);
  ~HeadDeadlines();
  HeadDeadlines(const HeadDeadlines&) = delete;
  HeadDeadlines& operator=(const HeadDeadlines&) = delete;

  // A new connection on `socket`, which waits for its first head.
  Entry* Open(int socket);
  // The connection waits for its next head: due `allowed` from now.
  void Wait(Entry* entry);
  // What the connection waited for has come: no deadline until the next Wait.
  void Clear(Entry* entry);
  // Forgets the connection. Must come before its socket is closed, so that no
  // other socket that gets the same number is ever shut down.
  void Close(Entry* entry);

 private:
  void Sweep();

  const std::chrono::nanoseconds allowed_;
  std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::list<Entry> entries_;
  std::thread sweeper_;
};
