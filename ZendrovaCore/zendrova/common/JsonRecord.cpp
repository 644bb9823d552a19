#include "zendrova/common/JsonRecord.hpp"

namespace zendrova::json {

namespace detail {
void fail(std::string_view what) { throw DecodeError(std::string(what)); }

void failAtKey(std::string_view key, const DecodeError& inner) {
    throw DecodeError("key \"" + std::string(key) + "\": " + inner.what());
}

void failAtElement(std::size_t index, const DecodeError& inner) {
    throw DecodeError("element " + std::to_string(index) + ": " + inner.what());
}

void failMissingKey(std::string_view key) { throw DecodeError("key \"" + std::string(key) + "\" is missing"); }
}  // namespace detail

Value parse(std::string_view text) {
    try {
        return Value::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        throw ParseError(error.what());
    }
}

std::string compact(const Value& value, bool escapeSolidus) {
    // Invalid UTF-8 cannot come from our own strings; replace rather than throw if it does.
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!escapeSolidus) {
        return text;
    }
    // A solidus only ever appears inside strings in compact JSON, so a plain rewrite is exact.
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '/') {
            out += "\\/";
        } else {
            out += c;
        }
    }
    return out;
}

ObjectReader::ObjectReader(const Value& object) : object_(object) {
    if (!object.is_object()) {
        detail::fail("expected an object");
    }
}

const Value* ObjectReader::find(std::string_view key) const {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

bool ObjectReader::has(std::string_view key) const { return find(key) != nullptr; }

}  // namespace zendrova::json
