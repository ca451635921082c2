// Counting the connections of each client address.
#include "http/address_shares.h"

bool AddressShares::Admit(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A new address starts at 0 here.
  int& held = held_[address];
  if (held >= most_) return false;
  ++held;
  return true;
}

void AddressShares::Leave(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = held_.find(address);
  if (found == held_.end()) return;
  // Dropping the entry with its last connection keeps the map to addresses that still hold some.
  if (--found->second <= 0) held_.erase(found);
}
