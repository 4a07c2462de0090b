// The searchable list of Godox models: the rows the search matches (the engine's matcher), one
// selection among all models, arrow keys that move it through the matching rows, and scroll
// requests that keep it in view. Shared by the model change dialog and the pairing page's model
// popover. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <functional>
#include <optional>

#include "app/engine/native_lib.h"

namespace lumora::app {

class GodoxModelChooser : public QAbstractListModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(GodoxModels)
  QML_UNCREATABLE("made by the window that shows it")
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  // The chosen model's index in the engine's list; -1: none.
  Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)
  // The chosen model's row among the matching rows; -1: none or hidden by the search.
  Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { ModelIndexRole = Qt::UserRole + 1, TitleRole, SummaryRole };
  // Where a scrolled-to row comes to rest.
  enum class Anchor { nearest = 0, centre = 1, top = 2 };
  Q_ENUM(Anchor)
  using Matcher = std::function<bool(const GodoxModel&, const QString& query)>;

  // `dropsHiddenSelection`: a selection the search hides is set aside and comes back when the
  // search shows it again; otherwise it stays while hidden.
  GodoxModelChooser(QList<GodoxModel> models, Matcher matches, bool dropsHiddenSelection,
                    QObject* parent = nullptr);

  // "Godox " and the name, or the name alone for the catch-all entry.
  static QString title(const GodoxModel& model);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString query() const { return query_; }
  void setQuery(const QString& query);
  int selection() const { return selection_ ? selection_->index : -1; }
  // The owner's choice (none for an index not in the list); scrolls to it.
  void setSelection(int modelIndex);
  int selectedRow() const;
  int count() const { return static_cast<int>(rows_.size()); }
  const QList<GodoxModel>& rows() const { return rows_; }

  // A click on a matching row: the list does not scroll for it.
  Q_INVOKABLE void pick(int row);
  // The arrow keys: +1 down, -1 up, through the matching rows.
  Q_INVOKABLE void move(int step);
  // The list is shown: the selection comes to its middle.
  Q_INVOKABLE void appeared();

 signals:
  void queryChanged();
  void selectionChanged();
  void countChanged();
  // Scroll the list, on the next event-loop turn, so that `row` shows at `anchor` (an Anchor).
  void scrollRequested(int row, int anchor);

 private:
  void select(std::optional<GodoxModel> model);
  void scrollTo(const std::optional<GodoxModel>& model, Anchor anchor);
  QList<GodoxModel> matching() const;

  QList<GodoxModel> models_;
  Matcher matches_;
  bool dropsHidden_;
  QString query_;
  QList<GodoxModel> rows_;
  std::optional<GodoxModel> selection_;
  std::optional<GodoxModel> hiddenChoice_;
  bool pickedInList_ = false;
};

}  // namespace lumora::app
