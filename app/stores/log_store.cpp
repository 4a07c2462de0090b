/*
 * Turns each change of search text or level into a JSON query on a worker thread, then hands the
 * decoded entries to a list model. The setters call query(), which raises ticket_ and either arms
 * delay_ or calls startLoad at once. startLoad runs the query and decode off the main thread and
 * takes the result back on the store's own thread. ticket_ ties these steps together: a load whose
 * number is no longer current is dropped when it finishes, so the list and the total change
 * together.
 */
#include "app/stores/log_store.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

namespace lumora::app {

// Empty parts are skipped before joining, so the separator appears just between two present parts:
// "ble" and "scan" give "ble › scan", while "scan" without a category gives "scan".
QString LogEntry::tag() const {
  QStringList parts;
  if (!category.isEmpty()) parts << category;
  if (!subcategory.isEmpty()) parts << subcategory;
  return parts.join(QStringLiteral(" \u203A "));
}

QString LogEntry::firstLine() const {
  const qsizetype newline = message.indexOf('\n');
  return newline < 0 ? message : message.left(newline);
}

QString LogEntry::clipboardText(const QList<LogEntry>& entries, bool messagesOnly) {
  QStringList lines;
  for (const LogEntry& e : entries) lines << (messagesOnly ? e.message : e.text);
  return lines.join('\n');
}

int LogEntryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant LogEntryModel::data(const QModelIndex& index, int role) const {
  // A row can outlive the list it came from, so one past the end yields an empty value instead of
  // reading out of bounds.
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const LogEntry& e = entries_[index.row()];
  switch (role) {
    case TimeRole:
      return e.time;
    case LevelRole:
      return static_cast<int>(e.level);
    case TagRole:
      return e.tag();
    case Qt::DisplayRole:
    case FirstLineRole:
      return e.firstLine();
    case TextRole:
      return e.text;
    case IdRole:
      return e.id;
    default:
      return {};
  }
}

QHash<int, QByteArray> LogEntryModel::roleNames() const {
  return {{TimeRole, "time"},           {LevelRole, "level"}, {TagRole, "tag"},
          {FirstLineRole, "firstLine"}, {TextRole, "text"},   {IdRole, "entryId"}};
}

void LogEntryModel::reset(QList<LogEntry> entries) {
  // The list must change between these two calls; views drop their indexes here and read the rows
  // again after endResetModel.
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

LogStore::LogStore(QObject* parent) : LogStore(&NativeLib::queryLogs, parent) {}

LogStore::LogStore(Query query, QObject* parent)
    : QObject(parent), query_(std::move(query)), model_(this) {
  delay_.setSingleShot(true);
  // The lambda reads ticket_ when the timer fires, not when it was armed, so it starts the newest
  // query.
  connect(&delay_, &QTimer::timeout, this, [this] { startLoad(ticket_); });
}

void LogStore::setSearch(const QString& search) {
  if (search == search_) return;
  search_ = search;
  emit searchChanged();
  // Each change within 250 ms restarts the wait, so a quickly typed word costs one query.
  query(std::chrono::milliseconds(250));
}

void LogStore::setMinLevel(NativeLib::LogLevel level) {
  if (level == minLevel_) return;
  minLevel_ = level;
  emit minLevelChanged();
  query();
}

void LogStore::setMinLevelNumber(int level) {
  // A number that names no level is ignored and the current level stays.
  if (const auto l = NativeLib::logLevelFrom(level)) setMinLevel(*l);
}

std::optional<QString> LogStore::capNote() const {
  const int shown = static_cast<int>(entries().size());
  // No note when everything that matched is in the list. With 120 entries of a total of 5000, an
  // English locale gives "Showing the newest 120 of 5,000 entries."
  if (shown >= total_) return std::nullopt;
  const QLocale locale;
  return QStringLiteral("Showing the newest ") + locale.toString(shown) + QStringLiteral(" of ") +
         locale.toString(total_) + QStringLiteral(" entries.");
}

QString LogStore::emptyText() const {
  return search_.isEmpty() && minLevel_ == NativeLib::LogLevel::debug
             ? QStringLiteral("No log entries")
             : QStringLiteral("No matching entries");
}

QList<LogEntry> LogStore::entries(const QSet<int>& ids) const {
  QList<LogEntry> out;
  for (const LogEntry& e : entries()) {
    // Walking the list rather than the set keeps the list's order and passes over ids that match
    // nothing.
    if (ids.contains(e.id)) out.push_back(e);
  }
  return out;
}

void LogStore::query(std::chrono::milliseconds delay) {
  // Raising the ticket here, before any delay, bars a running load from publishing while the new
  // one still waits.
  const quint64 ticket = ++ticket_;
  // An immediate query must cancel a waiting one. The timer would otherwise fire with the current
  // ticket, pass the check and load the same thing twice.
  delay_.stop();
  if (delay.count() > 0) {
    delay_.start(delay);
  } else {
    startLoad(ticket);
  }
}

void LogStore::startLoad(quint64 ticket) {
  if (ticket != ticket_) return;
  auto* watcher = new QFutureWatcher<Answer>(this);
  // Connected before setFuture, so that a query that ends at once can't finish unnoticed.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket] {
    // Comes before the ticket check so that the watcher of a dropped load is released too.
    watcher->deleteLater();
    if (ticket != ticket_) return;
    Answer answer = watcher->result();
    total_ = answer.total;
    loaded_ = true;
    model_.reset(std::move(answer.entries));
    emit published();
  });
  // The worker gets copies of the query, text and level, so it never touches the store, which may
  // change or be destroyed meanwhile.
  watcher->setFuture(QtConcurrent::run([query = query_, search = search_, level = minLevel_] {
    return decode(query(search, level));
  }));
}

namespace {

bool readText(const QJsonObject& o, const char* key, QString& out) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) return false;
  out = v.toString();
  return true;
}

bool readInteger(const QJsonObject& o, const char* key, qint64& out) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  // Rejects fractions: 2.5 becomes 2 when cast and no longer compares equal.
  if (d != static_cast<double>(static_cast<qint64>(d))) return false;
  out = static_cast<qint64>(d);
  return true;
}

}  // namespace

// All or nothing: one unreadable entry discards the entries before it and the total as well, so a
// partial list never appears.
LogStore::Answer LogStore::decode(const std::optional<QByteArray>& bytes) {
  if (!bytes) return {};
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
  const QJsonObject root = doc.object();
  qint64 total = 0;
  if (!readInteger(root, "total", total) || !root.value(QLatin1String("entries")).isArray()) {
    return {};
  }
  Answer answer;
  answer.total = static_cast<int>(total);
  for (const QJsonValue& item : root.value(QLatin1String("entries")).toArray()) {
    if (!item.isObject()) return {};
    const QJsonObject o = item.toObject();
    LogEntry e;
    qint64 level = 0;
    qint64 thread = 0;
    if (!readText(o, "time", e.time) || !readInteger(o, "level", level) ||
        !readInteger(o, "thread", thread) || !readText(o, "category", e.category) ||
        !readText(o, "subcategory", e.subcategory) || !readText(o, "message", e.message) ||
        !readText(o, "text", e.text) || !readText(o, "file", e.file)) {
      return {};
    }
    const auto known = NativeLib::logLevelFrom(level);
    if (!known) return {};
    e.level = *known;
    e.thread = static_cast<int>(thread);
    // The id is the entry's index in this answer, so ids taken from one answer don't identify
    // entries in the next.
    e.id = static_cast<int>(answer.entries.size());
    answer.entries.push_back(std::move(e));
  }
  return answer;
}

QString LogStore::exportFileName() {
  // The C locale keeps the digits plain whatever the user's language; 2 January 2026, 03:04:05
  // gives Lumora-logs-20260102-030405.zip.
  const QLocale posix = QLocale::c();
  return QStringLiteral("Lumora-logs-") +
         posix.toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss")) +
         QStringLiteral(".zip");
}

}  // namespace lumora::app
