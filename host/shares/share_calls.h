// The share browser (share_browser.h) as host calls (call/host_calls.h), for
// `serve`'s routes under /host/shares: the workers run them, so that a
// thumbnail is decoded there and never in the server's threads. Methods of
// kSharesHostApi, each for the signed-in user of the request, with the share
// path in the parameter `path` ("/Public/trips"):
//   shares                the shares the user may read
//   folder     path       one folder's sub-folders and images
//   image      path       the image as it is, as a download
//   thumbnail  path       its thumbnail, as a download
// Refusals are the browser's 404 (any path it does not show, the same words
// for all) and 422 (a thumbnail of a file that is no usable image).
#pragma once

#include "call/host_calls.h"

#include <string>

extern const char* const kSharesHostApi;

// Adds the share browser's host calls to `table`, for the state `stateDir`
// whose view the worker has entered.
void AddShareCalls(const std::string& stateDir, HostCallTable* table);
