// The fields of a web request as name/value pairs in the order sent, and the
// reading of urlencoded text (a query string or a form body) into them. Both
// front ends read query strings, urlencoded bodies and URL paths through here,
// and nothing else of the host decodes URLs.
#pragma once

#include <string>
#include <utility>
#include <vector>

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Appends the fields of `text` ("a=1&b=2") to `fields`, in order. Pairs are
// separated by "&"; empty pairs are skipped. A pair's name ends at its first
// "=" and its value is everything after it, further "=" included; a pair
// without "=" is a name with an empty value. In names and values "+" is a
// space and "%" with two hex digits is that byte; any other "%" stays as it is.
void AddUrlEncodedFields(const std::string& text, FormFields* fields);

// The names of the pairs of `text` that AddUrlEncodedFields reads, in order and
// as sent, not decoded (for a log line that shows no values).
std::vector<std::string> EncodedFieldNames(const std::string& text);

// The path of a URL decoded: "%" with two hex digits is that byte, any other
// "%" stays as it is, and "+" is itself.
std::string DecodeUrlPath(const std::string& path);

// The value of the last field called `name`, or null when there is none.
const std::string* FindField(const FormFields& fields, const std::string& name);
