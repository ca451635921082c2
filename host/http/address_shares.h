// How many connections each client address holds, over all the HTTP threads:
// each thread runs an engine of its own, whose own limit an address would have
// once for every thread. The engine asks before it takes a connection, and tells
// when it has made or closed one. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

class AddressShares {
 public:
  explicit AddressShares(int most) : most_(most) {}

  // Counts one more connection of `address`, unless it holds `most` already.
  bool Admit(const std::string& address);
  // One connection of `address` has closed, or was admitted and never made.
  void Leave(const std::string& address);

 private:
  const int most_;
  std::mutex mutex_;
  std::unordered_map<std::string, int> held_;
};
