/*
 * Turns rows described as data into objects for QML and replaces them whenever the model changes.
 * PreferencePane asks its content for sections, and each becomes a PreferenceGroup of
 * PreferenceRow objects. A row hands its clicks, toggles and choices to the functions stored in
 * its item. Notify signals of the model return through connectAllNotifications() and a ChangeRelay
 * to the pane's rebuild. Questions from the content arrive in ask() and stay open until
 * answerConfirmation().
 */
#include "app/settings/preference_item.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace lumora::app {

PreferenceItem PreferenceItem::warning(const QString& title, const QString& subtitle) {
  PreferenceItem item;
  item.type = PreferenceType::blank;
  item.title = title;
  item.subtitle = subtitle;
  item.image = PreferenceImage::warning();
  return item;
}

namespace {

QString joined(std::initializer_list<std::optional<QString>> parts) {
  QStringList kept;
  for (const std::optional<QString>& part : parts) {
    if (part && !part->isEmpty()) kept << *part;
  }
  return kept.join(QStringLiteral(", "));
}

QVariantList forQml(const QList<QObject*>& objects) {
  QVariantList out;
  for (QObject* object : objects) out << QVariant::fromValue(object);
  return out;
}

}  // namespace

QString PreferenceItem::buttonAccessibleName() const { return joined({buttonTitle, title, subtitle}); }

QString PreferenceRow::rowAccessibleName() const { return joined({item_.title, item_.subtitle}); }

QVariantList PreferenceGroup::rowsForQml() const { return forQml(rows_); }

QVariantList PreferencePane::groupsForQml() const { return forQml(groups_); }

PreferenceRow::PreferenceRow(PreferenceItem item, QObject* parent)
    : QObject(parent), item_(std::move(item)) {}

QStringList PreferenceRow::choices() const {
  QStringList out;
  for (const PreferenceChoice& choice : item_.choices) out << choice.title;
  return out;
}

int PreferenceRow::selectedChoice() const {
  for (int i = 0; i < item_.choices.size(); ++i) {
    if (item_.choices[i].isSelected) return i;
  }
  return -1;
}

void PreferenceRow::click() {
  // isEnabled is tested for links only; for every other type the click goes through whatever it
  // says.
  if (item_.type == PreferenceType::link && !item_.isEnabled) return;
  if (item_.onClick) item_.onClick();
}

void PreferenceRow::toggle(bool on) {
  if (item_.onToggle) item_.onToggle(on);
}

void PreferenceRow::choose(int index) {
  if (index < 0 || index >= item_.choices.size()) return;
  if (item_.choices[index].select) item_.choices[index].select();
}

PreferenceGroup::PreferenceGroup(const QList<PreferenceItem>& items, QObject* parent)
    : QObject(parent) {
  // Rows are children of their group, so they are deleted with it.
  for (const PreferenceItem& item : items) rows_.push_back(new PreferenceRow(item, this));
}

void connectAllNotifications(QObject* model, QObject* context,
                             const std::function<void()>& changed) {
  if (model == nullptr) return;
  const QMetaObject* meta = model->metaObject();
  // Owned by the context, so deleting the context also ends the connections made below.
  auto* relay = new ChangeRelay(changed, context);
  // The signals are known only at run time as QMetaMethod, and that form of connect() needs the
  // slot as one too.
  const QMetaMethod fire = relay->metaObject()->method(relay->metaObject()->indexOfSlot("fire()"));
  QList<int> seen;
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    // Properties may share a notify signal; three that share one get a single connection.
    // Properties without a signal can't trigger a rebuild.
    if (!property.hasNotifySignal() || seen.contains(property.notifySignalIndex())) continue;
    seen.push_back(property.notifySignalIndex());
    // Queued: the rebuild runs once the model's change has been stored.
    QObject::connect(model, property.notifySignal(), relay, fire, Qt::QueuedConnection);
  }
}

PreferencePane::PreferencePane(SettingsSection section,
                               std::unique_ptr<PreferencesContent> content, QObject* parent)
    : QObject(parent), section_(section), content_(std::move(content)) {
  if (content_ != nullptr) {
    // Set before the first rebuild so that sections() already finds it. Capturing `this` works
    // because the pane owns the content.
    content_->confirm = [this](PreferenceConfirmation confirmation) {
      ask(std::move(confirmation));
    };
  }
  rebuild();
  if (content_ != nullptr) {
    content_->connectChanges(this, [this] { rebuild(); });
  }
}

PreferencePane::~PreferencePane() = default;

PreferenceRow* PreferencePane::rowTitled(const QString& title) const {
  for (QObject* object : groups_) {
    auto* group = qobject_cast<PreferenceGroup*>(object);
    for (QObject* row : group->rows()) {
      auto* typed = qobject_cast<PreferenceRow*>(row);
      // Titles need not be unique; the first match in group order wins.
      if (typed->title() == title) return typed;
    }
  }
  return nullptr;
}

void PreferencePane::rebuild() {
  // Every row is built again; the old ones go once QML has let go of them.
  QObject* old = generation_;
  // Each rebuild gets its own parent object, so deleting that one object later removes all of its
  // groups and rows. Without content the pane simply has no groups.
  generation_ = new QObject(this);
  groups_.clear();
  if (content_ != nullptr) {
    for (const QList<PreferenceItem>& items : content_->sections()) {
      groups_.push_back(new PreferenceGroup(items, generation_));
    }
  }
  ++rebuilds_;
  emit groupsChanged();
  // Deferred until after groupsChanged, so that QML can switch to the new rows first. It also
  // keeps a row alive if its own action led to this rebuild.
  if (old != nullptr) old->deleteLater();
}

void PreferencePane::ask(PreferenceConfirmation confirmation) {
  // A question still open is replaced, and its action will not run.
  confirmation_ = std::move(confirmation);
  emit confirmationChanged();
}

void PreferencePane::answerConfirmation(bool accepted) {
  // A second answer to the same question does nothing.
  if (!confirmation_) return;
  // Taken out before reset() destroys it. The question is closed before the action runs, so an
  // action that asks a new question does not have it wiped.
  const std::function<void()> confirmed = std::move(confirmation_->confirmed);
  confirmation_.reset();
  emit confirmationChanged();
  if (accepted && confirmed) confirmed();
}

}  // namespace lumora::app
