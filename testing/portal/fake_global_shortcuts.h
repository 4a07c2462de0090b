// A desktop portal of the test's own: org.freedesktop.portal.Desktop on a private bus, serving
// org.freedesktop.portal.GlobalShortcuts version 1 the way the portal's documentation has it.
// Each call answers with a Request handle built from the caller's handle_token, then the Response
// signal on it; sessions live at the path built from session_handle_token. How each method
// answers, and which trigger the "desktop" reports, the test decides. It runs on the thread that
// makes it (the test's main thread): the app's calls are asynchronous.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace lumora::testing {

// One element of a(sa{sv}), marshalled here on its own so that the app's marshalling is checked.
struct FakeShortcut {
  QString id;
  QVariantMap properties;
};

inline QDBusArgument& operator<<(QDBusArgument& out, const FakeShortcut& s) {
  out.beginStructure();
  out << s.id << s.properties;
  out.endStructure();
  return out;
}

inline const QDBusArgument& operator>>(const QDBusArgument& in, FakeShortcut& s) {
  in.beginStructure();
  in >> s.id >> s.properties;
  in.endStructure();
  return in;
}

}  // namespace lumora::testing

Q_DECLARE_METATYPE(lumora::testing::FakeShortcut)

namespace lumora::testing {

class FakeGlobalShortcutsPortal : public QDBusVirtualObject {
 public:
  static constexpr const char* kService = "org.freedesktop.portal.Desktop";
  static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
  static constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

  // How a method answers: a Response of 0 (what was asked), 1 (the user cancelled), 2 (ended
  // otherwise), or a D-Bus error instead of a Request.
  enum class Answer { ok, cancelled, ended, error };

  struct Bound {
    QString session;
    QString id;
    QString description;
    QString preferredTrigger;
  };

  explicit FakeGlobalShortcutsPortal(const QString& address)
      : bus_(QDBusConnection::connectToBus(address, QStringLiteral("fake-portal"))) {
    qDBusRegisterMetaType<FakeShortcut>();
    qDBusRegisterMetaType<QList<FakeShortcut>>();
    serving_ =
        bus_.isConnected() &&
        bus_.registerVirtualObject(QString::fromLatin1(kPath), this, QDBusConnection::SubPath) &&
        bus_.registerService(QString::fromLatin1(kService));
  }
  ~FakeGlobalShortcutsPortal() override {
    bus_.unregisterService(QString::fromLatin1(kService));
    bus_.unregisterObject(QString::fromLatin1(kPath), QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
  }
  FakeGlobalShortcutsPortal(const FakeGlobalShortcutsPortal&) = delete;
  FakeGlobalShortcutsPortal& operator=(const FakeGlobalShortcutsPortal&) = delete;

  bool serving() const { return serving_; }

  // How later calls of "CreateSession", "BindShortcuts" or "ListShortcuts" answer.
  void answer(const QString& method, Answer a) { answers_[method] = a; }
  // BindShortcuts binds none of the shortcuts (an empty set, as the portal may answer).
  void bindNone(bool none) { bindNone_ = none; }
  // The trigger the desktop reports having bound; empty: the preferred trigger as asked.
  void reportTrigger(const QString& description) { reported_ = description; }
  void reset() {
    answers_.clear();
    bindNone_ = false;
    reported_.clear();
  }

  // Every call in order: "CreateSession", "BindShortcuts", "ListShortcuts", "Session.Close",
  // "Request.Close".
  const QStringList& calls() const { return calls_; }
  // Every shortcut bound so far, in order.
  const QList<Bound>& bound() const { return bound_; }
  // The sessions not closed.
  QStringList openSessions() const { return sessions_.keys(); }

  // The desktop's key press and release of a bound shortcut.
  void press(const QString& session, const QString& id) { emitKey("Activated", session, id); }
  void release(const QString& session, const QString& id) { emitKey("Deactivated", session, id); }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    const QString interface = message.interface();
    if (interface == QLatin1String("org.freedesktop.DBus.Properties")) {
      const QString name = message.arguments().value(1).toString();
      if (member == QLatin1String("Get") &&
          message.arguments().value(0).toString() == QLatin1String(kInterface) &&
          name == QLatin1String("version")) {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
      } else {
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), QStringLiteral("no such")));
      }
      return true;
    }
    if (interface == QLatin1String("org.freedesktop.portal.Session") &&
        member == QLatin1String("Close")) {
      calls_ << QStringLiteral("Session.Close");
      sessions_.remove(message.path());
      connection.send(message.createReply());
      return true;
    }
    if (interface == QLatin1String("org.freedesktop.portal.Request") &&
        member == QLatin1String("Close")) {
      calls_ << QStringLiteral("Request.Close");
      connection.send(message.createReply());
      return true;
    }
    if (interface != QLatin1String(kInterface) || message.path() != QLatin1String(kPath)) {
      return false;
    }
    calls_ << member;
    const QList<QVariant> args = message.arguments();
    const QVariantMap options = qdbus_cast<QVariantMap>(args.value(args.size() - 1));
    const QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request = QStringLiteral("%1/request/%2/%3")
                                .arg(QLatin1String(kPath), sender,
                                     options.value(QStringLiteral("handle_token")).toString());
    const Answer a = answers_.value(member, Answer::ok);
    if (a == Answer::error) {
      connection.send(
          message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                   QStringLiteral("the fake portal refuses")));
      return true;
    }
    QVariantMap results;
    if (member == QLatin1String("CreateSession")) {
      const QString session =
          QStringLiteral("%1/session/%2/%3")
              .arg(QLatin1String(kPath), sender,
                   options.value(QStringLiteral("session_handle_token")).toString());
      if (a == Answer::ok) sessions_.insert(session, {});
      results.insert(QStringLiteral("session_handle"), session);
    } else if (member == QLatin1String("BindShortcuts")) {
      const QString session = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
      QList<FakeShortcut> given = qdbus_cast<QList<FakeShortcut>>(args.value(1));
      QList<FakeShortcut> taken;
      if (a == Answer::ok && !bindNone_ && sessions_.contains(session)) {
        for (const FakeShortcut& s : given) {
          const QString preferred =
              s.properties.value(QStringLiteral("preferred_trigger")).toString();
          bound_.push_back({session, s.id,
                            s.properties.value(QStringLiteral("description")).toString(),
                            preferred});
          taken.push_back({s.id, described(s.properties, preferred)});
        }
        sessions_[session] = taken;
      }
      results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(taken));
    } else if (member == QLatin1String("ListShortcuts")) {
      const QString session = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
      QList<FakeShortcut> listed = sessions_.value(session);
      for (FakeShortcut& s : listed) {
        if (!reported_.isEmpty()) s.properties[QStringLiteral("trigger_description")] = reported_;
      }
      results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(listed));
    } else {
      calls_.removeLast();
      return false;
    }
    connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    QDBusMessage response = QDBusMessage::createSignal(
        request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    const uint code = a == Answer::ok ? 0u : a == Answer::cancelled ? 1u : 2u;
    response << code << (code == 0 ? results : QVariantMap());
    connection.send(response);
    return true;
  }

 private:
  static QVariantMap described(const QVariantMap& asked, const QString& trigger) {
    QVariantMap out;
    out.insert(QStringLiteral("description"), asked.value(QStringLiteral("description")));
    out.insert(QStringLiteral("trigger_description"), trigger);
    return out;
  }

  void emitKey(const char* member, const QString& session, const QString& id) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QString::fromLatin1(member));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(++clock_)
           << QVariantMap();
    bus_.send(signal);
  }

  QDBusConnection bus_;
  bool serving_ = false;
  QHash<QString, Answer> answers_;
  bool bindNone_ = false;
  QString reported_;
  QStringList calls_;
  QList<Bound> bound_;
  QHash<QString, QList<FakeShortcut>> sessions_;
  qulonglong clock_ = 0;
};

}  // namespace lumora::testing
