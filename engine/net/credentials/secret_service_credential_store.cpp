/*
 * Stores each secret as an item in the Secret Service, found again by a fixed schema and two
 * attributes, the settings key and the record. Read and Remove both search first, which also tries
 * to unlock the matches, and then act on the result; Store writes directly. GLib errors become the
 * "unavailable" answer and are freed by small owner types. Probe uses plain D-Bus calls rather
 * than libsecret, so it can test a bus without binding libsecret to it.
 */
#include "engine/net/credentials/secret_service_credential_store.h"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>

namespace lumora::net {
namespace {

// Built once on first use and kept for the life of the process, so the pointer stays valid for
// every call. With SECRET_SCHEMA_NONE the schema name takes part in matching, so items of other
// schemas with the same attributes are not found.
const SecretSchema* Schema() {
  static const SecretSchema schema = [] {
    // Zeroing the struct leaves the unused attribute slots without a name, which is how libsecret
    // finds the end of the list.
    SecretSchema s{};
    s.name = SecretServiceCredentialStore::kSchemaName;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"settings-key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"record", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// The attributes of one item; the strings must outlive the table.
class Attributes {
 public:
  // The table is made without free functions and only borrows pointers into `key_` and `record_`.
  // These are declared before it, so they are ready when it is filled and outlive it. Do not move
  // or copy such an object: short strings live inside it, and the table would point at the old
  // place.
  Attributes(std::string_view settings_key, std::string_view record)
      : key_(settings_key), record_(record), table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_.get(), const_cast<char*>("settings-key"), key_.data());
    g_hash_table_insert(table_.get(), const_cast<char*>("record"), record_.data());
  }
  GHashTable* get() const { return table_.get(); }
  const std::string& key() const { return key_; }
  const std::string& record() const { return record_; }

 private:
  std::string key_;
  std::string record_;
  std::unique_ptr<GHashTable, HashTableUnref> table_;
};

// The search answer: matching items, each unlocked if that was possible.
struct Found {
  bool failed = false;
  GList* items = nullptr;
  // Releases the list and the reference held on each item. A copy would release them twice, which
  // is why Search fills a caller's object by reference.
  ~Found() { g_list_free_full(items, g_object_unref); }
};

void Search(const Attributes& attributes, bool load_secrets, Found& found) {
  GError* raw = nullptr;
  // ALL returns every match instead of just one, and UNLOCK may show a prompt and block. Secrets
  // are loaded only for Read, since Remove has no use for them.
  const int flags =
      SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
  found.items = secret_password_searchv_sync(Schema(), attributes.get(),
                                             static_cast<SecretSearchFlags>(flags), nullptr, &raw);
  ErrorPtr error(raw);
  // An empty result is a null list, and so is a failed search; only the error tells "absent" from
  // "unavailable".
  found.failed = error != nullptr;
}

}  // namespace

// Asks the bus two questions: does someone own the service name now, and if not, can the bus start
// an owner on demand. Either is enough, and neither question starts the service.
SecretServiceCredentialStore::Reachability SecretServiceCredentialStore::Probe(
    const std::string& bus_address) {
  GError* raw = nullptr;
  GDBusConnection* bus =
      bus_address.empty()
          ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw)
          : g_dbus_connection_new_for_address_sync(
                bus_address.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &raw);
  if (bus == nullptr) {
    ErrorPtr error(raw);
    return {false, fmt::format("no D-Bus session bus: {}", error ? error->message : "unknown")};
  }
  // Returns the reply, which the caller must unref, or null when the call fails. Errors are
  // dropped, so a failed question counts as a "no"; each waits at most 5000 ms.
  const auto ask = [&](const char* method, GVariant* args) -> GVariant* {
    GError* call_error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &call_error);
    ErrorPtr owned(call_error);
    return reply;
  };
  bool reachable = false;
  if (GVariant* reply = ask("NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"))) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    reachable = owned;
  }
  // A service that is installed but not running has no owner yet; the bus starts it at the first
  // call to its name.
  if (!reachable) {
    if (GVariant* reply = ask("ListActivatableNames", nullptr)) {
      GVariantIter* names = nullptr;
      g_variant_get(reply, "(as)", &names);
      const gchar* name = nullptr;
      // "&s" lends a pointer into the reply, so names are not freed one by one and the reply must
      // live until the loop ends.
      while (g_variant_iter_loop(names, "&s", &name)) {
        if (g_strcmp0(name, "org.freedesktop.secrets") == 0) reachable = true;
      }
      g_variant_iter_free(names);
      g_variant_unref(reply);
    }
  }
  g_object_unref(bus);
  if (!reachable) return {false, "no Secret Service on the session bus"};
  return {true, {}};
}

CredentialWrite SecretServiceCredentialStore::StoreSecret(std::string_view settings_key,
                                                          std::string_view record,
                                                          std::string_view secret) {
  // The lock is held during a possible unlock prompt, so other threads using this store wait until
  // the user has answered.
  std::lock_guard lock(mutex_);
  const Attributes attributes(settings_key, record);
  // The label is what the user sees in a keyring manager; lookups go by the attributes. Key
  // "hue.bridges" with record "b1" ends in "hue.bridges (b1)", and an empty record leaves out the
  // brackets.
  const std::string label = record.empty()
                                ? fmt::format("Kivo Lumora: {}", settings_key)
                                : fmt::format("Kivo Lumora: {} ({})", settings_key, record);
  // The explicit length and the binary store call below keep NUL bytes in the secret.
  ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GError* raw = nullptr;
  const gboolean stored =
      secret_password_storev_binary_sync(Schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                         label.c_str(), value.get(), nullptr, &raw);
  ErrorPtr error(raw);
  return stored && !error ? CredentialWrite::kPersisted : CredentialWrite::kUnavailable;
}

CredentialLookup SecretServiceCredentialStore::Read(std::string_view settings_key,
                                                    std::string_view record) {
  std::lock_guard lock(mutex_);
  const Attributes attributes(settings_key, record);
  Found found;
  Search(attributes, /*load_secrets=*/true, found);
  // Must come before the null check: a failed search has no items either and would otherwise read
  // as absent.
  if (found.failed) return {CredentialState::kUnavailable, {}};
  if (found.items == nullptr) return {CredentialState::kAbsent, {}};
  // A match exists. When it stayed locked (the unlock prompt was dismissed) its secret cannot be
  // read: that is "unavailable", never "absent".
  GError* raw = nullptr;
  ValuePtr value(secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(found.items->data),
                                                         nullptr, &raw));
  ErrorPtr error(raw);
  if (!value || error) return {CredentialState::kUnavailable, {}};
  // The length comes from libsecret, not from a terminator, so a secret with a NUL inside comes
  // back whole.
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  return {CredentialState::kFound, std::string(data, length)};
}

CredentialRemoval SecretServiceCredentialStore::Remove(std::string_view settings_key,
                                                       std::string_view record) {
  std::lock_guard lock(mutex_);
  const Attributes attributes(settings_key, record);
  Found found;
  // The clear call alone answers FALSE both for no match and for a locked one; searching first
  // separates the two.
  Search(attributes, /*load_secrets=*/false, found);
  if (found.failed) return CredentialRemoval::kUnavailable;
  if (found.items == nullptr) return CredentialRemoval::kAbsent;
  // The search has unlocked what it could; clearing removes only unlocked items, so a match that
  // stayed locked makes the clear remove nothing.
  GError* raw = nullptr;
  const gboolean removed = secret_password_clearv_sync(Schema(), attributes.get(), nullptr, &raw);
  ErrorPtr error(raw);
  // A match was found above, so removing nothing means it could not be removed, not that it was
  // absent.
  if (error || !removed) return CredentialRemoval::kUnavailable;
  return CredentialRemoval::kRemoved;
}

}  // namespace lumora::net
