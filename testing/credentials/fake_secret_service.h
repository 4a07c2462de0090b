// A Secret Service of the test's own on a private message bus, so that tests never touch the
// desktop's real keyring and can stage locked or failing keyrings.
#pragma once

#include <fmt/format.h>
#include <gio/gio.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/dbus/private_bus.h"

namespace lumora::testing {

inline GDBusConnection* Connect(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

inline bool OwnName(GDBusConnection* connection, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, nullptr);
  if (reply == nullptr) return false;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  return result == 1;
}

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/><arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/><arg name="result" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg name="items" type="ao" direction="in"/><arg name="session" type="o" direction="in"/>
      <arg name="secrets" type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg name="name" type="s" direction="in"/><arg name="collection" type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem">
      <arg name="properties" type="a{sv}" direction="in"/>
      <arg name="secret" type="(oayays)" direction="in"/><arg name="replace" type="b" direction="in"/>
      <arg name="item" type="o" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="GetSecret">
      <arg name="session" type="o" direction="in"/><arg name="secret" type="(oayays)" direction="out"/>
    </method>
    <method name="Delete"><arg name="prompt" type="o" direction="out"/></method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
</node>)xml";

constexpr const char* kCollectionPath = "/org/freedesktop/secrets/aliases/default";
constexpr const char* kSessionPath = "/org/freedesktop/secrets/session/1";

// A small Secret Service: one collection that can be locked, plain-text sessions, and a switch
// that makes every call fail as a broken service would.
class FakeSecretService {
 public:
  struct Item {
    std::map<std::string, std::string> attributes;
    std::string label;
    std::string secret;
    guint registration = 0;
  };

  explicit FakeSecretService(const std::string& address) {
    thread_ = std::thread([this, address] { Run(address); });
    std::unique_lock lock(mutex_);
    ready_cv_.wait(lock, [&] { return started_; });
  }
  ~FakeSecretService() {
    if (loop_ != nullptr) g_main_loop_quit(loop_);
    if (thread_.joinable()) thread_.join();
  }
  FakeSecretService(const FakeSecretService&) = delete;
  FakeSecretService& operator=(const FakeSecretService&) = delete;

  bool Serving() const { return serving_; }

  // Locked: items and the collection refuse their secrets until unlocked; `unlock_allowed`
  // decides whether an unlock request (a prompt the user answers) succeeds.
  void SetLocked(bool locked, bool unlock_allowed) {
    std::lock_guard lock(mutex_);
    locked_ = locked;
    unlock_allowed_ = unlock_allowed;
  }
  void SetFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
  }
  std::vector<Item> Items() {
    std::lock_guard lock(mutex_);
    std::vector<Item> out;
    for (const auto& [path, item] : items_) out.push_back(item);
    return out;
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    locked_ = false;
    unlock_allowed_ = true;
    failing_ = false;
  }

 private:
  void Run(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    connection_ = Connect(address);
    info_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    if (connection_ != nullptr && info_ != nullptr) {
      static const GDBusInterfaceVTable vtable = {
          &FakeSecretService::OnCall, &FakeSecretService::OnProperty, nullptr, {}};
      g_dbus_connection_register_object(connection_, "/org/freedesktop/secrets",
                                        Interface("org.freedesktop.Secret.Service"), &vtable, this,
                                        nullptr, nullptr);
      g_dbus_connection_register_object(connection_, kCollectionPath,
                                        Interface("org.freedesktop.Secret.Collection"), &vtable,
                                        this, nullptr, nullptr);
      serving_ = OwnName(connection_, "org.freedesktop.secrets");
    }
    {
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    if (connection_ != nullptr) g_object_unref(connection_);
    if (info_ != nullptr) g_dbus_node_info_unref(info_);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  GDBusInterfaceInfo* Interface(const char* name) {
    return g_dbus_node_info_lookup_interface(info_, name);
  }

  static GVariant* Encode(const std::string& secret) {
    return g_variant_new(
        "(o@ay@ays)", kSessionPath, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.data(), secret.size(), 1),
        "text/plain");
  }

  static bool Matches(const Item& item, GVariant* wanted) {
    GVariantIter iter;
    g_variant_iter_init(&iter, wanted);
    const gchar* key = nullptr;
    const gchar* value = nullptr;
    while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) {
      const auto it = item.attributes.find(key);
      if (it == item.attributes.end() || it->second != value) return false;
    }
    return true;
  }

  static GVariant* PathArray(const std::vector<std::string>& paths) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("ao"));
    for (const auto& p : paths) g_variant_builder_add(&b, "o", p.c_str());
    return g_variant_builder_end(&b);
  }

  static void OnCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                     const gchar* method, GVariant* params, GDBusMethodInvocation* call,
                     gpointer self) {
    static_cast<FakeSecretService*>(self)->Handle(path, method, params, call);
  }

  void Handle(const std::string& path, const std::string& method, GVariant* params,
              GDBusMethodInvocation* call) {
    std::unique_lock lock(mutex_);
    if (failing_) {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.Failed",
                                                 "the keyring daemon is broken");
      return;
    }
    if (method == "OpenSession") {
      const gchar* algorithm = nullptr;
      g_variant_get_child(params, 0, "&s", &algorithm);
      if (g_strcmp0(algorithm, "plain") != 0) {
        g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.NotSupported",
                                                   "plain sessions only");
        return;
      }
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(vo)", g_variant_new_string(""), kSessionPath));
    } else if (method == "SearchItems") {
      GVariant* wanted = g_variant_get_child_value(params, 0);
      std::vector<std::string> found;
      for (const auto& [item_path, item] : items_) {
        if (Matches(item, wanted)) found.push_back(item_path);
      }
      g_variant_unref(wanted);
      const std::vector<std::string> none;
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(@ao@ao)", PathArray(locked_ ? none : found),
                              PathArray(locked_ ? found : none)));
    } else if (method == "Unlock") {
      std::vector<std::string> unlocked;
      if (!locked_ || unlock_allowed_) {
        locked_ = false;
        GVariantIter* iter = nullptr;
        g_variant_get(params, "(ao)", &iter);
        const gchar* p = nullptr;
        while (g_variant_iter_next(iter, "&o", &p)) unlocked.emplace_back(p);
        g_variant_iter_free(iter);
      }
      g_dbus_method_invocation_return_value(call,
                                            g_variant_new("(@aoo)", PathArray(unlocked), "/"));
    } else if (method == "GetSecrets") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("a{o(oayays)}"));
      GVariantIter* iter = nullptr;
      g_variant_get(params, "(ao&o)", &iter, nullptr);
      const gchar* p = nullptr;
      while (g_variant_iter_next(iter, "&o", &p)) {
        const auto it = items_.find(p);
        if (!locked_ && it != items_.end()) {
          g_variant_builder_add(&b, "{o@(oayays)}", p, Encode(it->second.secret));
        }
      }
      g_variant_iter_free(iter);
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&b)));
    } else if (method == "ReadAlias") {
      g_dbus_method_invocation_return_value(call, g_variant_new("(o)", kCollectionPath));
    } else if (method == "CreateItem") {
      CreateItem(params, call);
    } else if (method == "GetSecret") {
      const auto it = items_.find(path);
      if (locked_) {
        g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.Secret.Error.IsLocked",
                                                   "the keyring is locked");
      } else if (it == items_.end()) {
        g_dbus_method_invocation_return_dbus_error(
            call, "org.freedesktop.Secret.Error.NoSuchObject", "no such item");
      } else {
        g_dbus_method_invocation_return_value(
            call, g_variant_new("(@(oayays))", Encode(it->second.secret)));
      }
    } else if (method == "Delete") {
      const auto it = items_.find(path);
      if (locked_) {
        g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.Secret.Error.IsLocked",
                                                   "the keyring is locked");
        return;
      }
      if (it != items_.end()) {
        g_dbus_connection_unregister_object(connection_, it->second.registration);
        items_.erase(it);
      }
      g_dbus_method_invocation_return_value(call, g_variant_new("(o)", "/"));
    } else {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 method.c_str());
    }
  }

  void CreateItem(GVariant* params, GDBusMethodInvocation* call) {
    if (locked_) {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.Secret.Error.IsLocked",
                                                 "the keyring is locked");
      return;
    }
    GVariant* properties = g_variant_get_child_value(params, 0);
    GVariant* secret = g_variant_get_child_value(params, 1);
    Item item;
    if (GVariant* label = g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Label",
                                                 G_VARIANT_TYPE_STRING)) {
      item.label = g_variant_get_string(label, nullptr);
      g_variant_unref(label);
    }
    if (GVariant* attrs = g_variant_lookup_value(
            properties, "org.freedesktop.Secret.Item.Attributes", G_VARIANT_TYPE("a{ss}"))) {
      GVariantIter iter;
      g_variant_iter_init(&iter, attrs);
      const gchar* k = nullptr;
      const gchar* v = nullptr;
      while (g_variant_iter_next(&iter, "{&s&s}", &k, &v)) item.attributes[k] = v;
      g_variant_unref(attrs);
    }
    GVariant* bytes = g_variant_get_child_value(secret, 2);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
    item.secret.assign(data, size);
    g_variant_unref(bytes);
    g_variant_unref(secret);
    g_variant_unref(properties);

    // Replace an item with the same attributes, as the real service does for replace=true.
    std::string path;
    for (auto& [p, existing] : items_) {
      if (existing.attributes == item.attributes) path = p;
    }
    if (path.empty()) {
      path = fmt::format("/org/freedesktop/secrets/collection/login/{}", ++next_item_);
      static const GDBusInterfaceVTable vtable = {
          &FakeSecretService::OnCall, &FakeSecretService::OnProperty, nullptr, {}};
      item.registration = g_dbus_connection_register_object(
          connection_, path.c_str(), Interface("org.freedesktop.Secret.Item"), &vtable, this,
          nullptr, nullptr);
    } else {
      item.registration = items_[path].registration;
    }
    items_[path] = item;
    g_dbus_method_invocation_return_value(call, g_variant_new("(oo)", path.c_str(), "/"));
  }

  static GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar* path,
                              const gchar* interface, const gchar* name, GError**,
                              gpointer self_ptr) {
    auto* self = static_cast<FakeSecretService*>(self_ptr);
    std::lock_guard lock(self->mutex_);
    const std::string property(name);
    if (property == "Locked") return g_variant_new_boolean(self->locked_);
    if (property == "Created" || property == "Modified") return g_variant_new_uint64(0);
    if (property == "Collections") return PathArray({kCollectionPath});
    if (g_strcmp0(interface, "org.freedesktop.Secret.Collection") == 0) {
      if (property == "Label") return g_variant_new_string("Login");
      std::vector<std::string> paths;
      for (const auto& [p, item] : self->items_) paths.push_back(p);
      return PathArray(paths);
    }
    const auto it = self->items_.find(path);
    if (it == self->items_.end()) return nullptr;
    if (property == "Label") return g_variant_new_string(it->second.label.c_str());
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [k, v] : it->second.attributes) {
      g_variant_builder_add(&b, "{ss}", k.c_str(), v.c_str());
    }
    return g_variant_builder_end(&b);
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  bool serving_ = false;

  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool started_ = false;
  bool locked_ = false;
  bool unlock_allowed_ = true;
  bool failing_ = false;
  int next_item_ = 0;
  std::map<std::string, Item> items_;
};

}  // namespace lumora::testing
