#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "runtime/core/Value.h"

namespace platform::logformat {

// How the log's external forms write values: times as whole milliseconds since the epoch,
// numbers in their shortest decimal form.
std::string millis(rt::DateTime t);
std::string number(double n);
// A JSON number written as an integer when it is one ("-1", not "-1.0").
nlohmann::json jsonNumber(double n);

// Text for a JSON export: broken UTF-8 sequences become U+FFFD, as in every other form
// that leaves the game (a strict reader would refuse the whole upload).
std::string jsonText(std::string_view s);

// Text content and attribute values. The log's own labels never hold markup characters, so
// they come out unchanged; anything else is escaped (control characters dropped) rather
// than allowed to break the form; broken UTF-8 becomes U+FFFD.
std::string xmlText(std::string_view s);

// A CDATA section that survives a "]]>" inside the text: the section is closed after "]]"
// and a new one opened for the ">", which any reader joins back into the same text.
// Control characters, which XML cannot carry, are dropped; broken UTF-8 becomes U+FFFD.
std::string cdata(std::string_view s);

// Stored-form readers that tolerate a missing or mistyped field.
std::string textField(const rt::Value& record, std::string_view key);
double numberField(const rt::Value& record, std::string_view key, double fallback);
bool boolField(const rt::Value& record, std::string_view key, bool fallback);
// A date-time stored either as a date-time or as milliseconds.
rt::DateTime timeField(const rt::Value& record, std::string_view key, rt::DateTime fallback);

}  // namespace platform::logformat
