// The time as the host reads it for its timeouts and limits: a function, so that
// a test can give a clock of its own and move it as it likes.
#pragma once

#include <chrono>
#include <functional>

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
