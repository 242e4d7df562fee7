/*
 * Parses a request body with a cap on nesting, turning both malformed text and excess depth into
 * an empty result.
 */
#include "service/JsonBody.h"

namespace service {

namespace {
constexpr int MAX_DEPTH = 16;
struct TooDeep {};
}  // namespace

std::optional<nlohmann::json> parseJsonBody(std::string_view body) {
    try {
        return nlohmann::json::parse(body, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            // The outermost value has depth 0, so a value inside sixteen nested arrays reaches 16
            // and ends the parse.
            if (depth >= MAX_DEPTH) throw TooDeep{};
            return true;
        });
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

}  // namespace service
