#include "app/addlight/add_light_stack.h"

namespace lumora::app {

AddLightStack::AddLightStack(QObject* parent) : QAbstractListModel(parent) {
  rows_.push_back({0, QStringLiteral("hub"), {}, nullptr, 0, false});
}

int AddLightStack::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AddLightStack::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row& row = rows_[index.row()];
  switch (role) {
    case KeyRole:
      return row.key;
    case KindRole:
      return row.kind;
    case BrandRole:
      return row.brand;
    case FormRole:
      return QVariant::fromValue(row.form);
    case PositionRole:
      return row.position;
    case LeavingRole:
      return row.leaving;
    default:
      return {};
  }
}

QHash<int, QByteArray> AddLightStack::roleNames() const {
  return {{KeyRole, "key"},   {KindRole, "kind"},         {BrandRole, "brand"},
          {FormRole, "form"}, {PositionRole, "position"}, {LeavingRole, "leaving"}};
}

void AddLightStack::add(QString kind, QString brand, QObject* form, int position) {
  const int at = static_cast<int>(rows_.size());
  beginInsertRows({}, at, at);
  rows_.push_back({nextKey_++, std::move(kind), std::move(brand), form, position, false});
  endInsertRows();
}

void AddLightStack::leaveTop() {
  // The hub never leaves.
  for (qsizetype i = rows_.size() - 1; i > 0; --i) {
    if (rows_[i].leaving) continue;
    rows_[i].leaving = true;
    const QModelIndex changed = index(static_cast<int>(i));
    emit dataChanged(changed, changed, {LeavingRole});
    return;
  }
}

void AddLightStack::dropLeaving() {
  for (qsizetype i = rows_.size() - 1; i > 0; --i) {
    if (!rows_[i].leaving) continue;
    beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
    rows_.removeAt(i);
    endRemoveRows();
  }
}

}  // namespace lumora::app
