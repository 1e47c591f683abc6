#include "Velmor/JSON/Sanitize.hpp"

#include <cmath>

namespace Velmor::JSON::Sanitize {

Value filter_to_json(const Value& data) {
    switch (data.kind()) {
        case Value::Kind::Double:
            return std::isfinite(data.as_double()) ? data : Value(data.to_string());
        case Value::Kind::Array: {
            Array out;
            out.reserve(data.as_array().size());
            for (const auto& v : data.as_array()) out.push_back(filter_to_json(v));
            return out;
        }
        case Value::Kind::Object: {
            Object out;
            for (const auto& [k, v] : data.as_object()) out.emplace(k, filter_to_json(v));
            return out;
        }
        default:
            return data;
    }
}

}  // namespace Velmor::JSON::Sanitize
