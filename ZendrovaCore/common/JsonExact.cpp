/*
 * Serialises a JSON value strictly, turning the library's type_error into EncodeError with the
 * same message.
 */
#include "common/JsonExact.hpp"

namespace zendrova::json {

std::string compactExact(const Value& value) {
    try {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error& error) {
        throw EncodeError(error.what());
    }
}

}  // namespace zendrova::json
