// The host's workers layer: the processes that run the calls of `serve`. The
// pool that hands calls to ready workers, the spawner that forks them, a
// worker's loop, and the messages between server and workers with the
// descriptors they pass.
//
// Uses: call (and what it uses). Knows nothing of HTTP.
#pragma once
