// The compact JSON writer of the envelopes against JsonCpp's StreamWriter. An
// input is JSON text, read by JsonCpp with its lenient options (special
// floats, single quotes, numeric keys, dropped placeholders), so that
// NaN, infinities and odd keys reach the writers too; text JsonCpp does not
// read is skipped. For every value read, AppendCompactJson writes exactly the
// bytes that JsonCpp's StreamWriter writes with "indentation" "" and
// "emitUTF8" true. Comments are not collected: the compact writer leaves them
// out on purpose, where JsonCpp would write them.
#include "fuzz_harness.h"
#include "fuzz_input.h"

#include <json/json.h>

#include <memory>
#include <sstream>
#include <string>

#include "json_compact.h"
#include "jsoncpp_envelope_settings.h"

namespace {

std::unique_ptr<Json::CharReader> gReader;
std::unique_ptr<Json::StreamWriter> gWriter;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Json::CharReaderBuilder reading;
  reading["collectComments"] = false;
  reading["allowSpecialFloats"] = true;
  reading["allowSingleQuotes"] = true;
  reading["allowNumericKeys"] = true;
  reading["allowDroppedNullPlaceholders"] = true;
  gReader.reset(reading.newCharReader());
  gWriter.reset(JsonCppEnvelopeSettings().newStreamWriter());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = InputText(data, size);
  Json::Value value;
  std::string errors;
  if (!gReader->parse(text.data(), text.data() + text.size(), &value, &errors)) return 0;
  std::ostringstream expected;
  gWriter->write(value, &expected);
  std::string written;
  VEXO::AppendCompactJson(value, &written);
  FUZZ_CHECK(written == expected.str(), "the writers differ:\n  JsonCpp: %s\n  compact: %s",
             expected.str().c_str(), written.c_str());
  return 0;
}
