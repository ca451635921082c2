// Writing a Json::Value as compact JSON text straight into a string, for the
// answer envelopes. The text is byte for byte what JsonCpp's StreamWriter
// writes with "indentation" "" and "emitUTF8" true, without its stream and
// virtual calls, which cost more than the text of a small answer does.
#pragma once

#include <json/value.h>

#include <string>

namespace VEXO {

// Appends `value` to `*out` as JsonCpp's StreamWriter with "indentation" ""
// and "emitUTF8" true writes it (its other settings at their defaults):
// object members in JsonCpp's order of keys, strings with only '"', '\\' and
// the control bytes escaped (other bytes, UTF-8 or not, as they are), reals
// with 17 significant digits, NaN as null and infinities as 1e+9999 and
// -1e+9999. Unlike that writer, it leaves out the comments a parsed value may
// hold: without line breaks, a "//" comment would run into the rest of the
// text. What `*out` held before is kept. Thread-safe for distinct strings.
void AppendCompactJson(const Json::Value& value, std::string* out);

}  // namespace VEXO
