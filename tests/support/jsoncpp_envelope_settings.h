// JsonCpp's StreamWriter set as the answer envelopes were written with it
// before the framework wrote them itself: the text that the framework's
// compact writer is held to, byte for byte.
#pragma once

#include <json/json.h>

inline Json::StreamWriterBuilder JsonCppEnvelopeSettings() {
  Json::StreamWriterBuilder settings;
  settings["indentation"] = "";
  settings["emitUTF8"] = true;
  return settings;
}
