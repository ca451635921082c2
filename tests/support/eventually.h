// Waiting for something that another thread or process brings about, for
// tests that cannot be told when it happens.
#pragma once

#include <chrono>
#include <thread>

// Asks `done` every 20 ms until it holds or `limit` has passed; whether it
// held at the end.
template <typename Done>
bool Eventually(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  for (const auto until = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}
