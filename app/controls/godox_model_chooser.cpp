#include "app/controls/godox_model_chooser.h"

#include <algorithm>
#include <utility>

namespace lumora::app {

GodoxModelChooser::GodoxModelChooser(QList<GodoxModel> models, Matcher matches,
                                     bool dropsHiddenSelection, QObject* parent)
    : QAbstractListModel(parent),
      models_(std::move(models)),
      matches_(std::move(matches)),
      dropsHidden_(dropsHiddenSelection) {
  rows_ = matching();
}

QString GodoxModelChooser::title(const GodoxModel& model) {
  return model.isOther ? model.name : QStringLiteral("Godox ") + model.name;
}

int GodoxModelChooser::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant GodoxModelChooser::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const GodoxModel& m = rows_[index.row()];
  switch (role) {
    case ModelIndexRole:
      return m.index;
    case Qt::DisplayRole:
    case TitleRole:
      return title(m);
    case SummaryRole:
      return m.summary;
    default:
      return {};
  }
}

QHash<int, QByteArray> GodoxModelChooser::roleNames() const {
  return {{ModelIndexRole, "modelIndex"}, {TitleRole, "title"}, {SummaryRole, "summary"}};
}

QList<GodoxModel> GodoxModelChooser::matching() const {
  if (!matches_) return models_;
  QList<GodoxModel> out;
  for (const GodoxModel& m : models_) {
    if (matches_(m, query_)) out.push_back(m);
  }
  return out;
}

int GodoxModelChooser::selectedRow() const {
  return selection_ ? static_cast<int>(rows_.indexOf(*selection_)) : -1;
}

void GodoxModelChooser::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  beginResetModel();
  rows_ = matching();
  endResetModel();
  emit countChanged();
  emit queryChanged();
  const std::optional<GodoxModel> keep = selection_ ? selection_ : hiddenChoice_;
  if (keep && rows_.contains(*keep)) {
    hiddenChoice_.reset();
    if (selection_ != keep) {
      selection_ = keep;
      pickedInList_ = false;
    }
    emit selectionChanged();
    scrollTo(keep, Anchor::centre);
    return;
  }
  if (dropsHidden_ && selection_) hiddenChoice_ = std::exchange(selection_, std::nullopt);
  emit selectionChanged();
  if (!rows_.isEmpty()) scrollTo(rows_.first(), Anchor::top);
}

void GodoxModelChooser::select(std::optional<GodoxModel> model) {
  if (model == selection_) return;
  selection_ = std::move(model);
  // A click in the list never scrolls it; the keys and the owner's changes do.
  if (!pickedInList_) scrollTo(selection_, Anchor::nearest);
  pickedInList_ = false;
  emit selectionChanged();
}

void GodoxModelChooser::setSelection(int modelIndex) {
  const auto it = std::find_if(models_.cbegin(), models_.cend(),
                               [&](const GodoxModel& m) { return m.index == modelIndex; });
  select(it != models_.cend() ? std::optional<GodoxModel>(*it) : std::nullopt);
}

void GodoxModelChooser::pick(int row) {
  pickedInList_ = true;
  if (row >= 0 && row < rows_.size()) {
    setSelection(rows_[row].index);
  } else {
    select(std::nullopt);
  }
  // Picking the row already chosen changes nothing; the next key must still scroll.
  pickedInList_ = false;
}

void GodoxModelChooser::move(int step) {
  if (rows_.isEmpty()) return;
  const qsizetype at = selection_ ? rows_.indexOf(*selection_) : -1;
  qsizetype target = 0;
  if (at >= 0) {
    target = std::max<qsizetype>(at + step, 0);
  } else {
    target = step > 0 ? 0 : rows_.size() - 1;
  }
  select(rows_[std::min(target, rows_.size() - 1)]);
}

void GodoxModelChooser::appeared() { scrollTo(selection_, Anchor::centre); }

void GodoxModelChooser::scrollTo(const std::optional<GodoxModel>& model, Anchor anchor) {
  if (!model) return;
  const qsizetype row = rows_.indexOf(*model);
  if (row >= 0) emit scrollRequested(static_cast<int>(row), static_cast<int>(anchor));
}

}  // namespace lumora::app
