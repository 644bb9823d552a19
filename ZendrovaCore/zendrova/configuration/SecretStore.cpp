/*
 * Keeps each secret as one libsecret item, found by its service and account attributes. Writing
 * deletes the matching items and then stores the new value; reading looks the item up and hands
 * back repaired UTF-8. Operations on an instance first pass through namesOneItem, because the
 * attributes travel as C strings. The libsecret calls are the synchronous ones, so a caller waits
 * for the secret service.
 */
#include "zendrova/configuration/SecretStore.hpp"

#include "zendrova/common/TextTrim.hpp"
#include "zendrova/common/UTF8.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace zendrova {

namespace {

// Built once and shared by store, lookup and delete, which must agree on it to find the same
// items. SECRET_SCHEMA_NONE makes libsecret match the schema name too, and the null name ends the
// attribute list.
const SecretSchema* schema() {
    static const SecretSchema value = {
        SecretStore::schemaName,
        SECRET_SCHEMA_NONE,
        {
            {SecretStore::serviceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {SecretStore::accountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
// g_error_free must not be given null; unique_ptr skips its deleter then, so a call that set no
// error needs no check.
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The attribute table of one item; the strings are copied into the table.
Attributes attributesFor(const std::string& service, const std::string& account) {
    // With g_free for keys and values the table owns its g_strdup copies, so it can outlive the
    // strings passed in.
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup(SecretStore::serviceAttribute), g_strdup(service.c_str()));
    g_hash_table_insert(table.get(), g_strdup(SecretStore::accountAttribute), g_strdup(account.c_str()));
    return table;
}

// The keyring reads attributes as C strings: with a NUL byte in the service or the instance, the
// item named would be another one (instance "work.password\0" would be "work"'s password).
bool namesOneItem(std::string_view service, std::string_view instance) {
    return !text::holdsNulByte(service) && !text::holdsNulByte(instance);
}

// Deletes every item of the account; a missing item or an unreachable service is no error here.
void deleteItems(const std::string& service, const std::string& account) {
    // The error is collected only so that it is freed.
    GError* raw = nullptr;
    secret_password_clearv_sync(schema(), attributesFor(service, account).get(), nullptr, &raw);
    std::unique_ptr<GError, ErrorFree> ignored(raw);
}

}  // namespace

std::string_view SecretStore::rawValue(Field field) {
    switch (field) {
        case Field::password: return "password";
    }
    return {};
}

// For instance "work" the password's account is "work.password". set and get both build it here;
// another format would no longer find items already stored.
std::string SecretStore::account(std::string_view instance, Field field) {
    return std::string(instance) + "." + std::string(rawValue(field));
}

bool SecretStore::set(std::string_view value, Field field, std::string_view instance) const {
    if (!namesOneItem(service, instance)) {
        return false;
    }
    const auto itemAccount = account(instance, field);
    deleteItems(service, itemAccount);
    // True here means only that there was nothing to store, since deleteItems reports no failure.
    if (value.empty()) {
        return true;
    }
    // The explicit length lets the value be a view without a terminating NUL.
    std::unique_ptr<SecretValue, SecretValueUnref> secret(
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    const std::string label = service + " " + itemAccount;
    GError* raw = nullptr;
    const gboolean stored = secret_password_storev_binary_sync(schema(), attributesFor(service, itemAccount).get(),
                                                               SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(),
                                                               nullptr, &raw);
    std::unique_ptr<GError, ErrorFree> error(raw);
    return stored && !error;
}

std::optional<std::string> SecretStore::get(Field field, std::string_view instance) const {
    if (!namesOneItem(service, instance)) {
        return std::nullopt;
    }
    GError* raw = nullptr;
    std::unique_ptr<SecretValue, SecretValueUnref> secret(
        secret_password_lookupv_binary_sync(schema(), attributesFor(service, account(instance, field)).get(), nullptr,
                                            &raw));
    std::unique_ptr<GError, ErrorFree> error(raw);
    // A lookup that finds no item returns null without an error, so both are tested.
    if (error || !secret) {
        return std::nullopt;
    }
    gsize length = 0;
    // The bytes belong to `secret`, so the returned text is made before it is released.
    const gchar* bytes = secret_value_get(secret.get(), &length);
    if (!bytes) {
        return std::nullopt;
    }
    return utf8::repaired(std::string_view(bytes, length));
}

void SecretStore::clear(std::string_view instance) const {
    if (!namesOneItem(service, instance)) {
        return;
    }
    set("", Field::password, instance);
    deleteLegacyMeshKey(instance);
}

void SecretStore::deleteLegacyMeshKey(std::string_view instance) const {
    if (!namesOneItem(service, instance)) {
        return;
    }
    // This account is no Field, so its name is put together here: "work" gives "work.mesh_key".
    deleteItems(service, std::string(instance) + legacyMeshKeySuffix);
}

}  // namespace zendrova
