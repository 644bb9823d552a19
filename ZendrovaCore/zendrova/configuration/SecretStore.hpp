#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

/// An instance's secrets in the user's secret service (the default collection), one item per
/// (service, account) pair; the account is the instance name, a dot and the field.
struct SecretStore {
    /// Which secret of an instance.
    enum class Field {
        password,  ///< the instance's mesh password
    };

    /// The libsecret schema: two string attributes, "service" and "account".
    static constexpr const char* schemaName = "com.zendrova.Secret";
    static constexpr const char* serviceAttribute = "service";  ///< names the service
    static constexpr const char* accountAttribute = "account";  ///< names the account
    /// Account suffix of the key older builds kept beside the password; removed by clear.
    static constexpr const char* legacyMeshKeySuffix = ".mesh_key";

    /// The service every item of this store is kept under, chosen by the caller.
    std::string service;

    /// The text of a field, as its account ends.
    static std::string_view rawValue(Field field);
    /// The item's account for a field of an instance: "<instance>.<field>".
    static std::string account(std::string_view instance, Field field);

    /// Replaces the stored value; an empty value only deletes (an empty password means none).
    /// Returns false when the secret service did not take the new value.
    bool set(std::string_view value, Field field, std::string_view instance) const;
    /// The stored text (ill-formed UTF-8 replaced by U+FFFD), or nothing when there is none or the
    /// secret service cannot be reached.
    std::optional<std::string> get(Field field, std::string_view instance) const;
    /// Deletes the password and the legacy mesh key.
    void clear(std::string_view instance) const;
    /// Deletes only the legacy mesh key. A missing item or an unreachable secret service is
    /// ignored.
    void deleteLegacyMeshKey(std::string_view instance) const;


    /// Field-wise equality.
    bool operator==(const SecretStore&) const = default;
};

}  // namespace zendrova
