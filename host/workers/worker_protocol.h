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

// The frame of `request`, for the server to send as the socket takes it.
std::string CallRequestFrame(const CallRequest& request);
// Waits for the next request; kClosed when the server has gone or sent garbage.
ChannelResult ReceiveCallRequest(int socket, CallRequest* request);

// Sends the answer; `bodyFd` is the file that holds the body, or -1 when the
// body is inline. False when the server is gone.
bool SendCallAnswer(int socket, const CallAnswer& answer, int bodyFd);
// Reads an answer from its `frame` (FrameReceiver) and the descriptor `fd` that
// came with it; false for garbage, or an answer whose body should be in a file
// that did not come.
bool ReadCallAnswer(const std::string& frame, const UniqueFd& fd, CallAnswer* answer);

// The spawner's message: `fd` (may be -1: no descriptor) and an int.
bool SendFd(int socket, int fd, int value);
bool ReceiveFd(int socket, UniqueFd* fd, int* value);
