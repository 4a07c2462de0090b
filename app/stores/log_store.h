// The model behind the log viewer: asks the engine for the newest log entries that match a
// search text and a lowest level, off the main thread, and publishes only the newest request's
// answer.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "app/engine/native_lib.h"

namespace lumora::app {

struct LogEntry {
  QString time;
  NativeLib::LogLevel level = NativeLib::LogLevel::debug;
  int thread = 0;
  QString category;
  QString subcategory;
  QString message;
  QString text;
  QString file;
  int id = 0;  // position in its answer

  QString tag() const;
  QString firstLine() const;
  static QString clipboardText(const QList<LogEntry>& entries, bool messagesOnly);
  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

class LogEntryModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { TimeRole = Qt::UserRole + 1, LevelRole, TagRole, FirstLineRole, TextRole, IdRole };
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  const QList<LogEntry>& entries() const { return entries_; }
  void reset(QList<LogEntry> entries);

 private:
  QList<LogEntry> entries_;
};

class LogStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(int minLevel READ minLevelNumber WRITE setMinLevelNumber NOTIFY minLevelChanged)
  Q_PROPERTY(QObject* entries READ entryModel CONSTANT)
  Q_PROPERTY(int total READ total NOTIFY published)
  Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY published)
  Q_PROPERTY(QString capNote READ capNoteText NOTIFY published)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY published)

 public:
  // The engine's answer to a query, absent when there is none.
  using Query = std::function<std::optional<QByteArray>(const QString&, NativeLib::LogLevel)>;
  struct Answer {
    QList<LogEntry> entries;
    int total = 0;
  };

  explicit LogStore(QObject* parent = nullptr);
  LogStore(Query query, QObject* parent);

  QString search() const { return search_; }
  void setSearch(const QString& search);
  NativeLib::LogLevel minLevel() const { return minLevel_; }
  void setMinLevel(NativeLib::LogLevel level);
  int minLevelNumber() const { return static_cast<int>(minLevel_); }
  void setMinLevelNumber(int level);

  const QList<LogEntry>& entries() const { return model_.entries(); }
  QObject* entryModel() { return &model_; }
  int total() const { return total_; }
  bool isLoaded() const { return loaded_; }
  std::optional<QString> capNote() const;
  QString capNoteText() const { return capNote().value_or(QString()); }
  QString emptyText() const;
  QList<LogEntry> entries(const QSet<int>& ids) const;

  // Starts a new query after `delay`; the one in flight can no longer publish.
  void query(std::chrono::milliseconds delay = std::chrono::milliseconds(0));

  static QString exportFileName();
  // Decodes an answer; an undecodable one is empty.
  static Answer decode(const std::optional<QByteArray>& bytes);

 signals:
  void searchChanged();
  void minLevelChanged();
  void published();

 private:
  void startLoad(quint64 ticket);

  Query query_;
  QString search_;
  NativeLib::LogLevel minLevel_ = NativeLib::LogLevel::debug;
  LogEntryModel model_;
  int total_ = 0;
  bool loaded_ = false;
  quint64 ticket_ = 0;  // the newest query; any other one's answer is dropped
  QTimer delay_;
};

}  // namespace lumora::app
