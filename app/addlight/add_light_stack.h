// The pages the add-light window draws, bottom to top: the hub, the pages of the path, and the
// pages a back took off while they slide out. A row keeps its key for the whole life of its page
// on the stack, so a view over it makes one page for a push and ends one for a back, and the
// pages underneath live on with what the user typed. Main thread only.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace lumora::app {

class AddLightStack : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    KeyRole = Qt::UserRole + 1,
    KindRole,
    BrandRole,
    FormRole,
    PositionRole,
    LeavingRole
  };

  // kind: "hub" for the bottom row, else the page's kind; brand: the raw value for a brand page;
  // form: a Tuya guide's form; position: place in the stack (0 the hub) until the page leaves.
  struct Row {
    int key = 0;
    QString kind;
    QString brand;
    QObject* form = nullptr;
    int position = 0;
    bool leaving = false;
  };

  explicit AddLightStack(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  const QList<Row>& rows() const { return rows_; }

  // A page put on top at `position`.
  void add(QString kind, QString brand, QObject* form, int position);
  // The top page starts to slide out; it stays until `dropLeaving` (the slide's end, or the next
  // push).
  void leaveTop();
  // The pages that slid out are gone.
  void dropLeaving();

 private:
  QList<Row> rows_;
  int nextKey_ = 1;
};

}  // namespace lumora::app
