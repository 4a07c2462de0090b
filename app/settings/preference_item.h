// The row model of the settings panes: each row described as data, its control drawn by the QML
// delegates, and the pane that rebuilds every row whenever its content's model changes.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "app/settings/settings_section.h"

namespace lumora::app {

enum class PreferenceType : uint8_t {
  blank,
  hotkey,
  button,
  toggle,
  dropdown,
  value,
  link,
  disclosure
};

struct PreferenceChoice {
  QString title;
  bool isSelected = false;
  std::function<void()> select;
};

// The 25-point icon on a row's leading side: one of the app's symbols, plain or on a tile.
struct PreferenceImage {
  QString symbol;
  std::optional<QColor> tile;
  // The warning triangle, drawn in the row's text colour.
  static PreferenceImage warning() { return {QStringLiteral("exclamationmark.triangle.fill"), {}}; }
  static PreferenceImage of(SettingsSection section) {
    return {sectionInfo(section).symbol, sectionInfo(section).tile};
  }
};

struct PreferenceItem {
  PreferenceType type = PreferenceType::blank;
  QString title;
  std::optional<QString> subtitle;
  std::optional<PreferenceImage> image;
  std::optional<QString> value;
  std::optional<QString> buttonTitle;
  bool buttonTrails = false;
  bool isOn = false;
  bool isEnabled = true;
  QList<PreferenceChoice> choices;
  std::function<void()> onClick;
  std::function<void(bool)> onToggle;

  // A blank row with the warning triangle.
  static PreferenceItem warning(const QString& title, const QString& subtitle);
  // The button's label for a screen reader: button title, title and subtitle, the absent and
  // empty ones left out, joined with ", ".
  QString buttonAccessibleName() const;
};

using PreferenceGroups = QList<QList<PreferenceItem>>;

// What a row asks before it acts: a modal dialog inside the settings window with "Cancel" first
// and the destructive `actionTitle` second; only the second runs `confirmed`.
struct PreferenceConfirmation {
  QString message;
  QString informativeText;
  QString actionTitle;
  std::function<void()> confirmed;
};

// One built row for QML; it never changes after it is built.
class PreferenceRow : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("rows come from their pane")
  Q_PROPERTY(int kind READ kind CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(bool hasSubtitle READ hasSubtitle CONSTANT)
  Q_PROPERTY(QString symbol READ symbol CONSTANT)
  Q_PROPERTY(bool hasTile READ hasTile CONSTANT)
  Q_PROPERTY(QColor tile READ tile CONSTANT)
  Q_PROPERTY(QString value READ value CONSTANT)
  Q_PROPERTY(QString buttonTitle READ buttonTitle CONSTANT)
  Q_PROPERTY(bool buttonTrails READ buttonTrails CONSTANT)
  Q_PROPERTY(QString buttonAccessibleName READ buttonAccessibleName CONSTANT)
  // A link or disclosure row's own label: title and subtitle.
  Q_PROPERTY(QString rowAccessibleName READ rowAccessibleName CONSTANT)
  Q_PROPERTY(bool isOn READ isOn CONSTANT)
  Q_PROPERTY(bool isEnabled READ isEnabled CONSTANT)
  Q_PROPERTY(QStringList choices READ choices CONSTANT)
  Q_PROPERTY(int selectedChoice READ selectedChoice CONSTANT)

 public:
  // PreferenceType for QML.
  enum Kind { Blank, Hotkey, Button, Toggle, Dropdown, Value, Link, Disclosure };
  Q_ENUM(Kind)

  explicit PreferenceRow(PreferenceItem item, QObject* parent = nullptr);
  const PreferenceItem& item() const { return item_; }

  int kind() const { return static_cast<int>(item_.type); }
  QString title() const { return item_.title; }
  QString subtitle() const { return item_.subtitle.value_or(QString()); }
  bool hasSubtitle() const { return item_.subtitle.has_value(); }
  QString symbol() const { return item_.image ? item_.image->symbol : QString(); }
  bool hasTile() const { return item_.image && item_.image->tile; }
  QColor tile() const { return hasTile() ? *item_.image->tile : QColor(); }
  QString value() const { return item_.value.value_or(QString()); }
  QString buttonTitle() const { return item_.buttonTitle.value_or(QString()); }
  bool buttonTrails() const { return item_.buttonTrails; }
  QString buttonAccessibleName() const { return item_.buttonAccessibleName(); }
  QString rowAccessibleName() const;
  bool isOn() const { return item_.isOn; }
  bool isEnabled() const { return item_.isEnabled; }
  QStringList choices() const;
  // The first selected choice, -1 for none.
  int selectedChoice() const;

  // The button, or a click on an enabled link row or any disclosure row.
  Q_INVOKABLE void click();
  Q_INVOKABLE void toggle(bool on);
  // Runs the choice's select; the check marks stay until the pane rebuilds.
  Q_INVOKABLE void choose(int index);

 private:
  PreferenceItem item_;
};

class PreferenceGroup : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("groups come from their pane")
  Q_PROPERTY(QVariantList rows READ rowsForQml CONSTANT)
  Q_PROPERTY(int rowCount READ rowCount CONSTANT)
 public:
  PreferenceGroup(const QList<PreferenceItem>& items, QObject* parent = nullptr);
  QList<QObject*> rows() const { return rows_; }
  QVariantList rowsForQml() const;
  int rowCount() const { return int(rows_.size()); }
  PreferenceRow* row(int index) const { return qobject_cast<PreferenceRow*>(rows_.value(index)); }

 private:
  QList<QObject*> rows_;
};

// What a pane shows: its groups now, and the signals after which they may differ.
class PreferencesContent {
 public:
  virtual ~PreferencesContent() = default;
  virtual PreferenceGroups sections() const = 0;
  // Calls `changed` (through `context`) on every change of the model.
  virtual void connectChanges(QObject* context, std::function<void()> changed) = 0;

  // Set by the pane: puts a question on screen.
  std::function<void(PreferenceConfirmation)> confirm;
};

// Connects every notifying property of `model`, whatever it is, to `changed`, queued, for as
// long as `context` lives.
void connectAllNotifications(QObject* model, QObject* context,
                             const std::function<void()>& changed);

// The receiving end of connectAllNotifications.
class ChangeRelay : public QObject {
  Q_OBJECT
 public:
  ChangeRelay(std::function<void()> changed, QObject* parent)
      : QObject(parent), changed_(std::move(changed)) {}
 public slots:
  // Several fields told at once (a store's refresh) give one rebuild.
  void fire() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          pending_ = false;
          changed_();
        },
        Qt::QueuedConnection);
  }

 private:
  std::function<void()> changed_;
  bool pending_ = false;
};

// One section's pane: its groups, rebuilt whole after every change of the content's model. The
// change arrives queued, so the rebuild reads the value the model stored.
class PreferencePane : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("panes come from the settings window")
  Q_PROPERTY(QString sectionId READ sectionId CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QVariantList groups READ groupsForQml NOTIFY groupsChanged)
  // The open question of a row, when there is one.
  Q_PROPERTY(bool confirming READ confirming NOTIFY confirmationChanged)
  Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY confirmationChanged)
  Q_PROPERTY(QString confirmInformativeText READ confirmInformativeText NOTIFY confirmationChanged)
  Q_PROPERTY(QString confirmActionTitle READ confirmActionTitle NOTIFY confirmationChanged)
 public:
  PreferencePane(SettingsSection section, std::unique_ptr<PreferencesContent> content,
                 QObject* parent = nullptr);
  ~PreferencePane() override;

  SettingsSection section() const { return section_; }
  QString sectionId() const { return sectionInfo(section_).id; }
  QString title() const { return sectionInfo(section_).title; }
  QList<QObject*> groups() const { return groups_; }
  QVariantList groupsForQml() const;
  PreferenceGroup* group(int index) const {
    return qobject_cast<PreferenceGroup*>(groups_.value(index));
  }
  // The row of this title in any group, null when none.
  PreferenceRow* rowTitled(const QString& title) const;
  int rebuildCount() const { return rebuilds_; }
  void rebuild();

  bool confirming() const { return confirmation_.has_value(); }
  QString confirmMessage() const { return confirmation_ ? confirmation_->message : QString(); }
  QString confirmInformativeText() const {
    return confirmation_ ? confirmation_->informativeText : QString();
  }
  QString confirmActionTitle() const {
    return confirmation_ ? confirmation_->actionTitle : QString();
  }
  void ask(PreferenceConfirmation confirmation);
  // The user's answer to the open question: true for its action, false for Cancel.
  Q_INVOKABLE void answerConfirmation(bool accepted);

 signals:
  void groupsChanged();
  void confirmationChanged();

 private:
  SettingsSection section_;
  std::unique_ptr<PreferencesContent> content_;
  QList<QObject*> groups_;
  QObject* generation_ = nullptr;  // parent of the current groups
  int rebuilds_ = 0;
  std::optional<PreferenceConfirmation> confirmation_;
};

}  // namespace lumora::app
