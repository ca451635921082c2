// The messages between the server and its workers, and between the server and
// the spawner, each one frame (frames.h): a call request one way, the answer
// and the file of its body the other way. When the answer's body is in a file
// (the call's output file, or the file that the module sent), the file travels
// with the answer, so the server sends the body from it unread; any other answer
// comes without one.
#pragma once

#include "call/call_request.h"
#include "unique_fd.h"
#include "workers/frames.h"

// Both return false when the peer is gone.
bool SendCallRequest(int socket, const CallRequest& request);
// `outputFd` is the file that holds the body, or -1 when the body is inline.
bool SendCallAnswer(int socket, const CallAnswer& answer, int outputFd);

// Waits for the next request; kClosed when the server has gone or sent garbage.
ChannelResult ReceiveCallRequest(int socket, CallRequest* request);
// Waits for the answer until `deadline`; `output` receives the output file
// when one comes with it.
ChannelResult ReceiveCallAnswer(int socket, Deadline deadline, CallAnswer* answer,
                                UniqueFd* output);

// The spawner's message: `fd` (may be -1: no descriptor) and an int.
bool SendFd(int socket, int fd, int value);
bool ReceiveFd(int socket, UniqueFd* fd, int* value);
