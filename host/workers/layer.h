// The host's workers layer: the processes that run the calls of `serve`.
//
//   worker_pool.h         hands calls to ready workers, replaces failing ones
//   call_dispatcher.h     the pool's thread that talks to the workers
//   worker_spawner.h      the single-threaded process that forks the workers
//   worker_main.h         a worker's loop, one call at a time
//   worker_protocol.h     the messages between server, workers and spawner
//   frames.h              the frames those messages travel in
//   descriptor_passing.h  bytes with a descriptor attached (SCM_RIGHTS)
//
// Uses: call, base. Knows nothing of HTTP.
#pragma once
