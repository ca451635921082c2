// The messages between the server and its workers over a stream socket: a call
// request one way, the answer and the call's output file the other way. Each
// message is a 4-byte length and that many bytes. When the answer's body is in
// the call's output file, the file travels as SCM_RIGHTS with the answer, so the
// server sends the body from it unread; any other answer comes without one.
#pragma once

#include "call/call_runner.h"
#include "unique_fd.h"

#include <chrono>

using Deadline = std::chrono::steady_clock::time_point;

enum class ChannelResult { kOk, kClosed, kTimedOut };

// Both return false when the peer is gone.
bool SendCallRequest(int socket, const CallRequest& request);
// `outputFd` is the call's output file, or -1 when the body is not in it.
bool SendCallAnswer(int socket, const CallAnswer& answer, int outputFd);

// Waits for the next request; kClosed when the server has gone or sent garbage.
ChannelResult ReceiveCallRequest(int socket, CallRequest* request);
// Waits for the answer until `deadline`; `output` receives the output file
// when one comes with it.
ChannelResult ReceiveCallAnswer(int socket, Deadline deadline, CallAnswer* answer,
                                UniqueFd* output);

// Descriptor passing on its own, for the worker spawner: one byte of data plus
// `fd` (may be -1: no descriptor) and an int.
bool SendFd(int socket, int fd, int value);
bool ReceiveFd(int socket, UniqueFd* fd, int* value);
