/*
 * Turns a dictionary into one CBOR map and back. Encoding builds a JSON value and serialises it;
 * decoding builds no such tree but lets the parser's events drive a TopLevelEntries, which writes
 * straight into the dictionary being filled. A handler that returns false stops the parse, and
 * decode then drops whatever was collected so far.
 */
#include "zendrova/platform/MessageDictionary.hpp"

#include <nlohmann/json.hpp>

namespace zendrova {
namespace {

// Named apart from zendrova::json (the JSON record readers), which other units bring into scope.
using Cbor = nlohmann::json;

// Collects the top-level entries of one CBOR map, bounding the nesting of skipped values.
class TopLevelEntries final : public nlohmann::json_sax<Cbor> {
public:
    explicit TopLevelEntries(MessageDictionary& dictionary) : dictionary_(dictionary) {}

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t value) override { return store(value); }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t& value) override { return store(std::move(value)); }
    bool binary(binary_t& value) override {
        return store(MessageDictionary::Bytes(value.begin(), value.end()));
    }
    bool start_object(std::size_t) override {
        if (depth_ == 0 && sawRoot_) {
            return false;
        }
        sawRoot_ = true;
        return enter();
    }
    bool key(string_t& value) override {
        // Keys inside nested maps are ignored, so key_ still belongs to the top-level entry.
        if (depth_ == 1) {
            key_ = std::move(value);
        }
        return true;
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return depth_ > 0 && enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    static constexpr int maximumDepth = 16;

    // The root map counts as level 1, so 15 levels beneath it pass and the next makes depth_ 17,
    // which stops the parse.
    bool enter() { return ++depth_ <= maximumDepth; }
    bool leave() {
        --depth_;
        return true;
    }
    bool store(MessageDictionary::Value value) {
        if (depth_ == 0) {
            return false;  // a bare value is not a dictionary
        }
        // Values deeper than the root map are read past. A repeated key keeps its last storable
        // value: {"a": 1, "a": null} leaves 1, as null never gets here.
        if (depth_ == 1) {
            dictionary_.entries.insert_or_assign(key_, std::move(value));
        }
        return true;
    }

    MessageDictionary& dictionary_;
    std::string key_;
    int depth_ = 0;
    bool sawRoot_ = false;
};

}  // namespace

// Null covers both a missing key and a value of another type.
const MessageDictionary::Bytes* MessageDictionary::bytes(std::string_view key) const {
    const auto found = entries.find(key);
    return found == entries.end() ? nullptr : std::get_if<Bytes>(&found->second);
}

const std::uint64_t* MessageDictionary::unsignedInteger(std::string_view key) const {
    const auto found = entries.find(key);
    return found == entries.end() ? nullptr : std::get_if<std::uint64_t>(&found->second);
}

std::vector<std::uint8_t> MessageDictionary::encode() const {
    Cbor map = Cbor::object();
    for (const auto& entry : entries) {
        const std::string& key = entry.first;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Wrapped as binary to become a CBOR byte string; a plain vector would become an
                // array of numbers, which decode skips.
                if constexpr (std::is_same_v<T, Bytes>) {
                    map[key] = Cbor::binary(v);
                } else {
                    map[key] = v;
                }
            },
            entry.second);
    }
    return Cbor::to_cbor(map);
}

std::optional<MessageDictionary> MessageDictionary::decode(std::span<const std::uint8_t> datagram) {
    MessageDictionary dictionary;
    TopLevelEntries entries(dictionary);
    bool parsed = false;
    try {
        // The first flag demands that the input ends with the value, so trailing bytes fail the
        // parse.
        parsed = Cbor::sax_parse(datagram.begin(), datagram.end(), &entries,
                                 Cbor::input_format_t::cbor, true, false);
    } catch (const Cbor::exception&) {
        parsed = false;  // the reader raises for some inputs even with a SAX handler
    }
    if (!parsed) {
        return std::nullopt;
    }
    return dictionary;
}

}  // namespace zendrova
