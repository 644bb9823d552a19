/*
 * Decides from a JSON text whether updates may run, which takes both an https feed with a host and
 * a well-formed public key. The checks go from parsing to feed to key, and the first that fails
 * settles the answer as false. Only the form of the values is examined: no connection is made and
 * no signature is verified.
 */
#include "zendrova/lifecycle/UpdateEligibility.hpp"

#include "zendrova/common/JsonRecord.hpp"

#include <openssl/evp.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova::UpdateEligibility {

namespace {

constexpr std::size_t publicKeyLength = 32;

// A top-level value that is not an object, a missing key and a value that is not a string all give
// nothing, so the caller has one case to handle.
std::optional<std::string> text(const json::Value& information, const char* key) {
    if (!information.is_object()) {
        return std::nullopt;
    }
    const auto found = information.find(key);
    if (found == information.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Owns what uriparser allocates for one parsed URI; a copy would free the same members twice,
// hence the deleted copy operations. The views from scheme() and host() point into the string
// given to the constructor, so that string must outlive both the object and the views.
class ParsedURI {
public:
    explicit ParsedURI(const std::string& text) {
        const char* errorPosition = nullptr;
        // The whole text must be one URI reference: trailing text is a syntax error.
        parsed_ = uriParseSingleUriA(&uri_, text.c_str(), &errorPosition) == URI_SUCCESS;
    }
    ~ParsedURI() { uriFreeUriMembersA(&uri_); }
    ParsedURI(const ParsedURI&) = delete;
    ParsedURI& operator=(const ParsedURI&) = delete;

    bool parsed() const { return parsed_; }
    std::string_view scheme() const { return range(uri_.scheme); }
    std::string_view host() const { return range(uri_.hostText); }

private:
    static std::string_view range(const UriTextRangeA& r) {
        if (r.first == nullptr || r.afterLast == nullptr) {
            return {};
        }
        return {r.first, static_cast<std::size_t>(r.afterLast - r.first)};
    }
    UriUriA uri_{};
    bool parsed_ = false;
};

bool isHTTPSFeed(const std::string& feed) {
    // The parser gets a C string and would stop at the first NUL, judging only the part before it.
    if (feed.find('\0') != std::string::npos) {
        return false;
    }
    const ParsedURI uri(feed);
    if (!uri.parsed() || uri.host().empty()) {
        return false;
    }
    std::string scheme(uri.scheme());
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "https";
}

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict standard Base64 of exactly 32 bytes, in its one canonical spelling.
bool isCanonicalKey(const std::string& key) {
    // libcrypto's decoder forgives blanks and odd lengths, so the alphabet and padding are
    // checked here first; the re-encoding below then pins the canonical form.
    const auto padding = key.find('=');
    // Without padding the position is npos, and substr then takes the whole key.
    const std::string_view body = std::string_view(key).substr(0, padding);
    if (key.size() % 4 != 0 || !std::all_of(body.begin(), body.end(), isBase64Character) ||
        (padding != std::string::npos &&
         (key.size() - padding > 2 || key.find_first_not_of('=', padding) != std::string::npos))) {
        return false;
    }
    std::vector<unsigned char> decoded(key.size() / 4 * 3 + 1);
    const int length = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(key.data()),
                                       static_cast<int>(key.size()));
    // EVP_DecodeBlock counts padding as decoded zero bytes. A 32-byte key is 44 characters with
    // one "=": it returns 33, and taking off the 1 leaves 32. An empty key gives 0 and is refused.
    if (length < 0 || static_cast<std::size_t>(length) - (key.size() - body.size()) != publicKeyLength) {
        return false;
    }
    // For 32 bytes this is 11 * 4 + 1 = 45: 44 characters and the NUL that EVP_EncodeBlock
    // appends.
    std::vector<unsigned char> encoded(((publicKeyLength + 2) / 3) * 4 + 1);
    const int encodedLength = EVP_EncodeBlock(encoded.data(), decoded.data(), static_cast<int>(publicKeyLength));
    // The 43 characters before the "=" carry 258 bits for 256 bits of key, so different last
    // characters can decode to the same bytes. Comparing with the re-encoded text accepts just the
    // one whose spare bits are zero.
    return std::string_view(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(encodedLength)) ==
           key;
}

}  // namespace

bool isEligible(std::string_view informationText) {
    json::Value information;
    try {
        information = json::parse(informationText);
    } catch (const json::ParseError&) {
        return false;
    }
    const auto feed = text(information, feedURLKey);
    if (!feed || !isHTTPSFeed(*feed)) {
        return false;
    }
    const auto key = text(information, publicKeyKey);
    return key && isCanonicalKey(*key);
}

}  // namespace zendrova::UpdateEligibility
