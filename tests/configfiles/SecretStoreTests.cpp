/*
 * Checks SecretStore against a real secret service: values set, read and cleared through the
 * store, and items planted through libsecret directly. The planting helper covers what the store's
 * own calls here don't produce, namely legacy keys and bytes that are not UTF-8. Items are found
 * by a service and an account, the account being the instance, a dot and the field. The fixture
 * leaves stored items in the keyring, so what one test writes can be seen by a later one in the
 * same session.
 */
#include "zendrova/configuration/SecretStore.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>

namespace zendrova {
namespace {

// The item schema as any other program of the product declares it.
const SecretSchema& itemSchema() {
    // The null name ends the attribute list. With no flags set, libsecret also matches the schema
    // name, so lookups with this schema find items stored under that same name.
    static const SecretSchema schema = {
        SecretStore::schemaName,
        SECRET_SCHEMA_NONE,
        {{SecretStore::serviceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
         {SecretStore::accountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return schema;
}

// Runs under with-secret-service.sh: a private session bus with its own gnome-keyring.
class SecretStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test reaches for a keyring
        // without a session bus.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            GTEST_SKIP() << "no D-Bus session: run through ctest, which starts a private secret service";
        }
    }

    // Stores raw bytes the way another program with the same schema would.
    static void storeRaw(const std::string& service, const std::string& account, std::string_view bytes) {
        // The length is passed explicitly, so the bytes need no terminator and may be invalid
        // UTF-8.
        SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
        // The table has no destroy functions and merely borrows its strings, which outlive the
        // synchronous call below.
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>(SecretStore::serviceAttribute), const_cast<char*>(service.c_str()));
        g_hash_table_insert(attributes, const_cast<char*>(SecretStore::accountAttribute), const_cast<char*>(account.c_str()));
        GError* error = nullptr;
        const gboolean stored = secret_password_storev_binary_sync(&itemSchema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                                   "test", value, nullptr, &error);
        g_hash_table_unref(attributes);
        secret_value_unref(value);
        // Asserted after both releases, because a failed ASSERT returns from this helper at once.
        ASSERT_TRUE(stored) << (error ? error->message : "");
    }

    const SecretStore store{"com.zendrova.test"};
    static constexpr auto password = SecretStore::Field::password;
};

// The keyring reads attributes as C strings: an instance name with a NUL byte must not reach the
// item of the instance its first part names ("work.password\0" ends where "work"'s account ends).
TEST_F(SecretStoreTest, InstanceWithANulByteReachesNoOtherItem) {
    ASSERT_TRUE(store.set("kept", password, "work"));
    // The length 14 keeps the NUL: 13 characters of "work.password" and the zero byte. Built from
    // the literal alone, the string would stop before it.
    const std::string hostile("work.password\0", 14);
    EXPECT_FALSE(store.set("replaced", password, hostile));
    EXPECT_EQ(store.get(password, hostile), std::nullopt);
    // Clearing must spare the other item as well, which the next read proves.
    store.clear(hostile);
    EXPECT_EQ(store.get(password, "work"), "kept");
    store.clear("work");
}

TEST_F(SecretStoreTest, SetReplacesAndEmptyDeletes) {
    // Needs a keyring that holds no password for "work" yet.
    EXPECT_EQ(store.get(password, "work"), std::nullopt);
    ASSERT_TRUE(store.set("first", password, "work"));
    ASSERT_TRUE(store.set("sécret ✓", password, "work"));
    EXPECT_EQ(store.get(password, "work"), "sécret ✓");

    ASSERT_TRUE(store.set("", password, "work"));
    EXPECT_EQ(store.get(password, "work"), std::nullopt);
}

TEST_F(SecretStoreTest, ItemsAreKeyedByServiceAndInstance) {
    const SecretStore other{"com.zendrova.other"};
    ASSERT_TRUE(store.set("one", password, "work"));
    ASSERT_TRUE(store.set("two", password, "home"));
    ASSERT_TRUE(other.set("three", password, "work"));
    EXPECT_EQ(store.get(password, "work"), "one");
    EXPECT_EQ(store.get(password, "home"), "two");
    EXPECT_EQ(other.get(password, "work"), "three");
    EXPECT_EQ(SecretStore::account("work", password), "work.password");
}

TEST_F(SecretStoreTest, ClearRemovesPasswordAndLegacyMeshKey) {
    ASSERT_TRUE(store.set("pw", password, "work"));
    // The store is used here with the password field, so the legacy items are planted directly.
    // The one for "home" shows that clearing is limited to a single instance.
    storeRaw(store.service, "work.mesh_key", "old-key");
    storeRaw(store.service, "home.mesh_key", "other-key");
    store.clear("work");
    EXPECT_EQ(store.get(password, "work"), std::nullopt);

    // Only work's legacy key went: reading it back through libsecret finds nothing.
    GError* error = nullptr;
    gchar* workKey = secret_password_lookup_sync(&itemSchema(), nullptr, &error, SecretStore::serviceAttribute,
                                                 store.service.c_str(), SecretStore::accountAttribute,
                                                 "work.mesh_key", nullptr);
    gchar* homeKey = secret_password_lookup_sync(&itemSchema(), nullptr, &error, SecretStore::serviceAttribute,
                                                 store.service.c_str(), SecretStore::accountAttribute,
                                                 "home.mesh_key", nullptr);
    EXPECT_EQ(workKey, nullptr);
    ASSERT_NE(homeKey, nullptr);
    EXPECT_STREQ(homeKey, "other-key");
    secret_password_free(homeKey);
}

TEST_F(SecretStoreTest, InvalidUTF8IsReplacedNotLost) {
    // Each of the two invalid bytes turns into one U+FFFD, three bytes in UTF-8, while "ok" and
    // "!" survive.
    storeRaw(store.service, "bad.password", std::string_view("ok\xff\xfe!", 5));
    EXPECT_EQ(store.get(password, "bad"), "ok\xEF\xBF\xBD\xEF\xBF\xBD!");
}

}  // namespace
}  // namespace zendrova
