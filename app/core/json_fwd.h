#pragma once
#include <nlohmann/json_fwd.hpp>

// The JSON type by name, for headers that only pass it along; core/json.h has the whole of it
// (nlohmann/json.hpp costs every unit that includes it seconds to compile).
using Json = nlohmann::ordered_json;
