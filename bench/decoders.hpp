// The decoders that the benchmark compares. Each reads a whole registry text (a JSON array of
// restaurants in object form) into our records, with the record readers' type checks: texts are
// strings, a null phone or place identifier is absent, flags are booleans, hours and minutes are
// integers from 0 to 4294967295, required keys must be present, undeclared keys are skipped, and a
// repeated declared key is rejected wherever the library delivers repeated keys at all.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "models/restaurant.hpp"

namespace admin_cli::bench {

using models::restaurant::JsonRestaurant;

// Returns false when `text` is not such a list; `out` is then unspecified.
using Decoder = bool (*)(std::string_view text, std::vector<JsonRestaurant>& out);

// Every text handed to a decoder is followed by this many readable bytes (simdjson reads ahead).
inline constexpr std::size_t kPadding = 64;

bool decode_ours(std::string_view text, std::vector<JsonRestaurant>& out);
bool decode_nlohmann(std::string_view text, std::vector<JsonRestaurant>& out);
bool decode_rapidjson(std::string_view text, std::vector<JsonRestaurant>& out);
// Keeps one parser per thread across calls, as simdjson is meant to be used. It does not
// validate the values that it skips.
bool decode_simdjson(std::string_view text, std::vector<JsonRestaurant>& out);
bool decode_boost_json(std::string_view text, std::vector<JsonRestaurant>& out);

}  // namespace admin_cli::bench
