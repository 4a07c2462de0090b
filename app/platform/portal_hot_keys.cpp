/*
 * Binds the global hotkey through the desktop portal over D-Bus, with a second manager as fallback
 * where the portal is absent or refuses. Registrations wait in bindings_ until the portal's
 * version is known. Each then goes through asynchronous requests: CreateSession, BindShortcuts,
 * ListShortcuts. A request sits in pending_ under its object path until the Response signal on
 * that path runs its continuation or ends in refuse, which hands the registration to the fallback.
 * Pending requests hold a binding's id and look it up again, because removeAllHotKeys may have
 * dropped it meanwhile. Once bound, Activated and Deactivated drive the action.
 */
#include "app/platform/portal_hot_keys.h"

#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QRandomGenerator>

#include "app/engine/native_lib.h"

namespace lumora::app {
namespace {

constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// A desktop that shows a dialog first may take long; the version answers at once.
constexpr int kVersionTimeoutMs = 10000;

void logInfo(const QString& text) {
  NativeLib::log(NativeLib::LogLevel::info, QStringLiteral("hotkey"), text);
}

// A token for a handle: a valid object path element, not guessable.
QString newToken() {
  return QStringLiteral("lumora%1")
      .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// Tells two cases apart: nothing when our shortcut is not in the list (or there is no list), an
// empty string when it is listed without a trigger description. BindShortcuts treats only the
// first as a refusal.
std::optional<QString> triggerOf(const QVariantMap& results) {
  const auto list = qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")));
  for (const PortalShortcut& s : list) {
    if (s.id == QLatin1String(PortalHotKeyManager::kShortcutId)) {
      return s.properties.value(QStringLiteral("trigger_description")).toString();
    }
  }
  return std::nullopt;
}

// Specified as a string, though it is an object path; either is taken.
QString sessionOf(const QVariantMap& results) {
  const QVariant handle = results.value(QStringLiteral("session_handle"));
  return handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
             ? handle.value<QDBusObjectPath>().path()
             : handle.toString();
}

}  // namespace

// Writes the D-Bus structure (sa{sv}), the id and then its properties. The order is the wire
// format, so the reading operator below must keep the same one.
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut) {
  out.beginStructure();
  out << shortcut.id << shortcut.properties;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut) {
  in.beginStructure();
  in >> shortcut.id >> shortcut.properties;
  in.endStructure();
  return in;
}

// The X11 manager is built in either case: returned alone without a session bus, otherwise owned
// by the portal manager as its fallback. Whether the portal has GlobalShortcuts is not known yet
// here; the constructor's version query finds out.
std::unique_ptr<GlobalHotKeyManager> GlobalHotKeyManager::forDesktop() {
  auto x11 = std::make_unique<X11HotKeyManager>();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return x11;
  return std::make_unique<PortalHotKeyManager>(bus, std::move(x11));
}

PortalHotKeyManager::PortalHotKeyManager(QDBusConnection bus,
                                         std::unique_ptr<GlobalHotKeyManager> fallback,
                                         QObject* parent)
    : GlobalHotKeyManager(parent), bus_(std::move(bus)), fallback_(std::move(fallback)) {
  // Both types must be registered before a shortcut list can be sent as an argument or read from a
  // reply.
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
  if (fallback_ != nullptr) {
    // Listeners connect to this object alone, so what the fallback reports is passed on as this
    // object's own signals.
    connect(fallback_.get(), &GlobalHotKeyManager::changed, this, &GlobalHotKeyManager::changed);
    connect(fallback_.get(), &GlobalHotKeyManager::released, this, &GlobalHotKeyManager::released);
  }
  if (!bus_.isConnected()) {
    // With no bus there is nothing to ask, so each add goes straight to the fallback.
    portal_ = Portal::absent;
    return;
  }
  const QString service = QString::fromLatin1(kService);
  const QString path = QString::fromLatin1(kPath);
  const QString interface = QString::fromLatin1(kInterface);
  // Subscribed once for the object's whole life, not per session; onShortcutSignal picks the
  // binding by the session in the message.
  for (const char* member : {"Activated", "Deactivated"}) {
    bus_.connect(service, path, interface, QString::fromLatin1(member), this,
                 SLOT(onShortcutSignal(QDBusMessage)));
  }
  QDBusMessage get = QDBusMessage::createMethodCall(
      service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << interface << QStringLiteral("version");
  // Asked without blocking, so a slow portal does not hold up the launch. Registrations added
  // before the answer are started by versionAnswered.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, kVersionTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *w;
    if (reply.isError()) {
      logInfo(QStringLiteral("the desktop portal offers no global shortcuts (%1)")
                  .arg(reply.error().name()));
      // Version 0 stands for a portal without the interface; a timeout ends here too.
      versionAnswered(0);
      return;
    }
    versionAnswered(reply.value().variant().toUInt());
  });
}

PortalHotKeyManager::~PortalHotKeyManager() {
  // The fallback goes with this object; its changes are no news any more.
  if (fallback_ != nullptr) fallback_->disconnect(this);
  removeAllHotKeys();
}

bool PortalHotKeyManager::unavailable() const {
  // While the version is awaited, or a bind is under way with no refusal before it, the answer is
  // false. After a refusal the fallback decides: if its X11 grab is possible, a global hotkey is
  // still available.
  const bool portalFailed =
      portal_ == Portal::absent || (portal_ == Portal::offered && refusedLast_);
  if (!portalFailed) return false;
  return fallback_ == nullptr || fallback_->unavailable();
}

void PortalHotKeyManager::versionAnswered(uint version) {
  portal_ = version >= 1 ? Portal::offered : Portal::absent;
  if (portal_ == Portal::offered) {
    logInfo(QStringLiteral("the global hotkey goes through the desktop portal (GlobalShortcuts "
                           "version %1)")
                .arg(version));
  } else if (fallback_ != nullptr) {
    logInfo(QStringLiteral("the global hotkey uses an X11 key grab"));
  }
  // Catches up on what add only stored while the version was awaited. From here on add starts a
  // registration itself, so none is started twice.
  for (Binding& b : bindings_) {
    if (portal_ == Portal::offered) {
      start(b);
    } else if (fallback_ != nullptr) {
      fallback_->add(b.key, b.action);
    }
  }
  emit changed();
}

void PortalHotKeyManager::add(const HotKey& key, std::function<void()> action) {
  Binding b;
  // Later answers name the registration by this number, since references into bindings_ do not
  // survive its growth or clearing.
  b.id = ++nextId_;
  b.key = key;
  b.action = std::move(action);
  bindings_.push_back(std::move(b));
  switch (portal_) {
    case Portal::asking:
      break;  // the version's answer starts it
    case Portal::offered:
      start(bindings_.back());
      break;
    case Portal::absent:
      // The parameter was moved from above, so the action is taken from the stored binding.
      if (fallback_ != nullptr) fallback_->add(key, bindings_.back().action);
      emit changed();
      break;
  }
}

// Opens a session and binds the shortcut in it, each step started by the Response to the one
// before. A failure at any step goes to refuse, and the steps after it do not run.
void PortalHotKeyManager::start(Binding& b) {
  QVariantMap options;
  // This token names the session; request adds a separate handle_token that names the request.
  options.insert(QStringLiteral("session_handle_token"), newToken());
  request(
      b, QStringLiteral("CreateSession"), {}, options,
      [this](Binding& b, const QVariantMap& results) {
        // Specified as a string, though it is an object path; either is taken.
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        b.session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                         : handle.toString();
        if (b.session.isEmpty()) {
          refuse(b.id, QStringLiteral("the desktop portal's CreateSession gave no session"));
          return;
        }
        QVariantMap properties;
        properties.insert(QStringLiteral("description"), QString::fromLatin1(kDescription));
        const QString trigger = b.key.portalTrigger();
        // Only a wish: the desktop or the user may choose another trigger, which is why the bound
        // one is read from the results.
        if (!trigger.isEmpty()) properties.insert(QStringLiteral("preferred_trigger"), trigger);
        const QList<PortalShortcut> shortcuts{{QString::fromLatin1(kShortcutId), properties}};
        // The empty string is the parent window's identifier: a dialog is tied to no window.
        // request appends the options as the last argument.
        request(b, QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(b.session)), QVariant::fromValue(shortcuts),
                 QString()},
                {}, [this](Binding& b, const QVariantMap& results) {
                  const std::optional<QString> bound = triggerOf(results);
                  if (!bound) {
                    refuse(b.id, QStringLiteral("the desktop bound none of its shortcuts"));
                    return;
                  }
                  // onShortcutSignal skips a binding until this is set.
                  b.bound = true;
                  refusedLast_ = false;
                  trigger_ = *bound;
                  emit changed();
                  request(b, QStringLiteral("ListShortcuts"),
                          {QVariant::fromValue(QDBusObjectPath(b.session))}, {},
                          [this](Binding&, const QVariantMap& results) {
                            // A list without our shortcut leaves the trigger that BindShortcuts
                            // reported.
                            trigger_ = triggerOf(results).value_or(trigger_);
                            logInfo(QStringLiteral("the desktop bound the global hotkey to ") +
                                    (trigger_.isEmpty() ? QStringLiteral("no trigger") : trigger_));
                            emit changed();
                          });
                });
      });
}

// Makes one portal call whose real result comes later, as a Response signal on a request object.
// The method's own reply only gives that object's path or an error. `then` runs for response 0
// while the binding still exists.
void PortalHotKeyManager::request(Binding& b, const QString& method, QList<QVariant> arguments,
                                  QVariantMap options,
                                  std::function<void(Binding&, const QVariantMap&)> then) {
  // The handle follows from the token, so its Response is subscribed before the call is made.
  const QString token = newToken();
  options.insert(QStringLiteral("handle_token"), token);
  // The portal builds the path from the caller's unique bus name without its colon and with dots
  // as underscores: ":1.42" becomes "1_42", and the path ends in request/1_42/ and the token.
  const QString sender = bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString expected =
      QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
  watchResponse(expected, true);
  // Stored before the call goes out, so that onResponse finds the entry however early the signal
  // comes.
  pending_.insert(expected, Pending{b.id, method, std::move(then)});

  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                     QString::fromLatin1(kInterface), method);
  arguments << options;
  call.setArguments(arguments);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, expected, id = b.id, method](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *w;
            // The signal and the method's reply are handled separately, and the signal may come
            // first.
            if (!pending_.contains(expected)) return;  // answered already, or removed
            if (reply.isError()) {
              pending_.remove(expected);
              watchResponse(expected, false);
              refuse(id, QStringLiteral("the desktop portal answered %1 with %2: %3")
                             .arg(method, reply.error().name(), reply.error().message()));
              return;
            }
            // A portal older than handle tokens picks the handle itself.
            const QString handle = reply.value().path();
            if (handle != expected && !handle.isEmpty()) {
              // The entry moves to the path the portal really uses, because onResponse looks it up
              // by the path of the message.
              Pending moved = pending_.take(expected);
              watchResponse(expected, false);
              pending_.insert(handle, std::move(moved));
              watchResponse(handle, true);
            }
          });
}

void PortalHotKeyManager::watchResponse(const QString& path, bool on) {
  const QString service = QString::fromLatin1(kService);
  const QString interface = QString::fromLatin1(kRequestInterface);
  const char* slot = SLOT(onResponse(uint, QVariantMap, QDBusMessage));
  if (on) {
    bus_.connect(service, path, interface, QStringLiteral("Response"), this, slot);
  } else {
    // Disconnecting takes effect only with the same service, path, interface, name and slot as the
    // connect, so both are kept side by side here.
    bus_.disconnect(service, path, interface, QStringLiteral("Response"), this, slot);
  }
}

void PortalHotKeyManager::onResponse(uint response, const QVariantMap& results,
                                     const QDBusMessage& message) {
  const auto it = pending_.find(message.path());
  if (it == pending_.end()) return;
  // Taken out before the continuation runs: that may call request, which inserts into pending_ and
  // could invalidate the iterator. It also means a second Response for this path finds nothing.
  Pending pending = std::move(*it);
  pending_.erase(it);
  watchResponse(message.path(), false);
  Binding* b = find(pending.binding);
  if (b == nullptr) {
    // A session opened for a registration removed meanwhile is closed at once.
    if (response == 0 && pending.method == QLatin1String("CreateSession")) {
      closeSession(sessionOf(results));
    }
    return;
  }
  switch (response) {
    case 0:
      pending.then(*b, results);
      return;
    case 1:
      refuse(b->id, QStringLiteral("the user cancelled the desktop portal's ") + pending.method);
      return;
    case 2:
      refuse(b->id, QStringLiteral("the desktop portal ended %1 without binding (response 2)")
                        .arg(pending.method));
      return;
    default:
      refuse(b->id, QStringLiteral("the desktop portal answered %1 with response %2")
                        .arg(pending.method)
                        .arg(response));
      return;
  }
}

// The common end of a failed step. The binding stays in bindings_, without a session and unbound,
// while the fallback gets a copy of its key and action. An id whose registration was removed
// meanwhile is ignored, so no grab appears for it.
void PortalHotKeyManager::refuse(int id, const QString& reason) {
  Binding* b = find(id);
  if (b == nullptr) return;
  logHotKeyRefusal(reason);
  // Closed before the fallback takes over, so that the portal and the X11 grab do not both answer
  // the same press.
  closeSession(b->session);
  b->session.clear();
  b->bound = false;
  refusedLast_ = true;
  trigger_.clear();
  if (fallback_ != nullptr) {
    logInfo(QStringLiteral("the global hotkey falls back to an X11 key grab"));
    fallback_->add(b->key, b->action);
  }
  emit changed();
}

PortalHotKeyManager::Binding* PortalHotKeyManager::find(int id) {
  for (Binding& b : bindings_) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

void PortalHotKeyManager::closeSession(const QString& session) {
  // Empty before CreateSession has answered and after a refusal; there is nothing to close then.
  if (session.isEmpty()) return;
  bus_.send(QDBusMessage::createMethodCall(QString::fromLatin1(kService), session,
                                           QString::fromLatin1(kSessionInterface),
                                           QStringLiteral("Close")));
}

void PortalHotKeyManager::removeAllHotKeys() {
  // An unanswered request ends with its dialog; a session can bind only once, so each new
  // registration opens a session of its own.
  // A session being opened stays awaited, so that it can be closed once it is there.
  for (auto it = pending_.begin(); it != pending_.end();) {
    bus_.send(QDBusMessage::createMethodCall(QString::fromLatin1(kService), it.key(),
                                             QString::fromLatin1(kRequestInterface),
                                             QStringLiteral("Close")));
    // Cuts the request off from its registration, so a late answer finds no binding and its
    // continuation does not run.
    it->binding = 0;
    if (it->method == QLatin1String("CreateSession")) {
      ++it;
    } else {
      // No answer to the other methods is of use any more, so both the subscription and the entry
      // go. erase returns the next entry, which is why the loop header does not advance.
      watchResponse(it.key(), false);
      it = pending_.erase(it);
    }
  }
  for (const Binding& b : bindings_) closeSession(b.session);
  bindings_.clear();
  // The fallback keeps registrations of its own, handed over by add, versionAnswered or refuse.
  if (fallback_ != nullptr) fallback_->removeAllHotKeys();
}

void PortalHotKeyManager::onShortcutSignal(const QDBusMessage& message) {
  // Activated and Deactivated: (o session_handle, s shortcut_id, t timestamp, a{sv} options).
  const QList<QVariant> args = message.arguments();
  // Every registration uses the same shortcut id, so the session path is what tells them apart.
  const QString session = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
  if (args.value(1).toString() != QLatin1String(kShortcutId)) return;
  const bool activated = message.member() == QLatin1String("Activated");
  for (Binding& b : bindings_) {
    if (!b.bound || b.session != session) continue;
    if (activated) {
      // Remembered so that a Deactivated counts only after an Activated: press then release runs
      // the action once, repeated Activated signals add nothing, and a release without a press is
      // ignored.
      b.pressed = true;
    } else if (b.pressed) {
      b.pressed = false;
      emit released();
      // After this returns: the action may change the registrations.
      QMetaObject::invokeMethod(this, b.action, Qt::QueuedConnection);
    }
  }
}

}  // namespace lumora::app
