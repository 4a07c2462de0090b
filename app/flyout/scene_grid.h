// The grid of scene cards on the flyout's Scenes tab: which scene goes in which of the two
// columns, where each card sits (`MasonryLayout`, from the heights the cards report), which card
// is hovered, and the cards' menus. The list model holds one row per card shown, with its frame;
// rows keep their place when the columns change, so a card keeps its item and moves. Main thread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <optional>

#include "app/engine/native_lib.h"
#include "app/flyout/scene_card_actions.h"
#include "app/stores/scene_draft_store.h"
#include "app/stores/scene_link_store.h"
#include "app/stores/scene_store.h"

namespace lumora::app {

// Two columns of cards stacked from the top: insets 18 top and bottom, 20 left and right, 10
// between the columns and between cards.
struct MasonryLayout {
  static constexpr double kTop = 18, kBottom = 18, kLeft = 20, kRight = 20, kSpacing = 10;
  struct Result {
    double columnWidth = 0;
    QList<QList<QRectF>> frames;  // per column, per card
    double contentHeight = 0;
  };
  // At most the first two columns are laid out; no column at all is 36 high.
  static Result layout(double width, const QList<QList<double>>& heights);
};

class SceneGrid : public QAbstractListModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(SceneGrid)
  QML_UNCREATABLE("the flyout owns the scene grid")
  Q_PROPERTY(bool hasScenes READ hasScenes NOTIFY scenesChanged)
  // The engine has the scene functions: the welcome page offers "New scene" and the "+" works.
  Q_PROPERTY(bool supported READ supported NOTIFY scenesChanged)
  Q_PROPERTY(double width READ width WRITE setWidth NOTIFY layoutChanged)
  Q_PROPERTY(double contentHeight READ contentHeight NOTIFY layoutChanged)
  // Whether card moves animate now: not for the first list.
  Q_PROPERTY(bool animates READ animates NOTIFY animatesChanged)
  // A card can be dragged: the engine has its four scene layout functions.
  Q_PROPERTY(bool canMove READ canMove CONSTANT)
  Q_PROPERTY(QString placeholderId READ placeholderId CONSTANT)
  // The card being dragged, empty while none is.
  Q_PROPERTY(QString draggingId READ draggingIdText NOTIFY dragChanged)
  Q_PROPERTY(double draggingHeight READ draggingHeight NOTIFY dragChanged)
  // The drag image's top and horizontal middle from the pointer, fixed when the drag began.
  Q_PROPERTY(double ghostAbove READ ghostAbove NOTIFY dragChanged)
  Q_PROPERTY(double ghostCentre READ ghostCentre NOTIFY dragChanged)
  // The "Move here" hint's place in grid coordinates, and whether it shows.
  Q_PROPERTY(bool hintShown READ hintShown NOTIFY hintChanged)
  Q_PROPERTY(double hintX READ hintX NOTIFY hintChanged)
  Q_PROPERTY(double hintY READ hintY NOTIFY hintChanged)

 public:
  enum Role {
    SceneIdRole = Qt::UserRole + 1,
    NameRole,
    LightsRole,     // [{icon, swatch}] in entry order
    CountTextRole,  // "1 light", "0 lights", ...
    IsActiveRole,
    HoveringRole,
    FrameXRole,
    FrameYRole,
    FrameWidthRole,
  };

  // The drop gap while a card is dragged.
  struct Place {
    int column = 0;
    int slot = 0;
    friend bool operator==(const Place&, const Place&) = default;
  };
  static inline const QString kPlaceholderId = QStringLiteral("\u0001lumora-scene-placeholder");

  explicit SceneGrid(const NativeLib& lib, QObject* parent = nullptr);

  // The store whose list the grid shows; null shows nothing.
  void setStore(SceneStore* store);
  SceneStore* store() const { return store_; }
  // The draft store that "+", "New scene" and "Edit…" open drafts in, when the engine has
  // drafts; without one they capture at once and cards offer no "Edit…".
  void setDrafts(NativeSceneDraftStore* drafts);
  // The link store whose prompts the pane shows; the shared one once it exists, unless set.
  void setLinkStore(SceneLinkStore* links);
  const SceneCardActions& actions() const { return actions_; }
  SceneCardActions& actions() { return actions_; }

  // The columns as shown: the scene columns less the dragged id, with the placeholder at the gap.
  static QList<QStringList> snapshotColumns(const QList<QStringList>& columns,
                                            const std::optional<QString>& draggingId,
                                            const std::optional<Place>& gap);

  void apply(const QList<SceneItem>& scenes);
  const QList<QStringList>& columns() const { return columns_; }
  const QList<QStringList>& shownColumns() const { return shown_; }
  std::optional<QRectF> frameOf(const QString& id) const;
  // How often each card was configured again since the count was cleared.
  const QHash<QString, int>& reconfigured() const { return reconfigured_; }
  void clearReconfigured() { reconfigured_.clear(); }
  const std::optional<QString>& hoveredId() const { return hoveredId_; }

  bool hasScenes() const { return !scenesById_.isEmpty(); }
  bool supported() const { return lib_.isLoaded() && lib_.table().lm_scene_count != nullptr; }
  double width() const { return width_; }
  void setWidth(double width);
  double contentHeight() const { return layout_.contentHeight; }
  bool animates() const { return animates_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  Q_INVOKABLE void toggle(const QString& sceneId);
  // A card's pointer entered (`sceneId`) or left (empty) the card `leaving`.
  Q_INVOKABLE void setHovered(const QString& sceneId, const QString& leaving);
  Q_INVOKABLE void setCardHeight(const QString& sceneId, double height);
  // The card's menu, built anew; its entries as `MenuEntry::describe` gives them.
  Q_INVOKABLE QVariantList menuFor(const QString& sceneId);
  Q_INVOKABLE void chooseMenuEntry(const QString& path);
  // The menu has closed: what waits for that runs on the next turn.
  Q_INVOKABLE void menuClosed();
  // "New scene": a new draft in the editor, or without drafts the current lights become a scene
  // under the suggested name at once.
  Q_INVOKABLE void newScene();
  // Dragging, all in grid coordinates. A drag starts from a card of this grid only, while
  // `canMove`; false when it did not start. The card's margin of 10 frames the drag image.
  static constexpr double kDragMargin = 10;
  bool canMove() const;
  static QString placeholderId() { return kPlaceholderId; }
  Q_INVOKABLE bool beginDrag(const QString& sceneId, double x, double y);
  // The pointer moved over the grid; `visible` is the part of the grid on screen and `hint` the
  // hint's size.
  Q_INVOKABLE void dragMoved(double x, double y, const QRectF& visible, const QSizeF& hint);
  // The pointer left the grid: the placeholder goes back home.
  Q_INVOKABLE void dragExited();
  // Asks the engine to move the card to the gap; false when nothing moved.
  Q_INVOKABLE bool drop();
  // After every drag, dropped or not.
  Q_INVOKABLE void endDrag();
  QString draggingIdText() const { return draggingId_.value_or(QString()); }
  double draggingHeight() const { return draggingHeight_; }
  double ghostAbove() const { return ghost_.above; }
  double ghostCentre() const { return ghost_.centre; }
  bool hintShown() const { return hintShown_; }
  double hintX() const { return hint_.x(); }
  double hintY() const { return hint_.y(); }
  const std::optional<Place>& gap() const { return gap_; }
  const std::optional<Place>& home() const { return home_; }

  // The rename dialog's "Rename": the text goes to the engine as typed.
  Q_INVOKABLE void renameScene(const QString& sceneId, const QString& name);
  // The link prompt's answer.
  Q_INVOKABLE void answerPrompt(bool confirmed);

 signals:
  void scenesChanged();
  void layoutChanged();
  void animatesChanged();
  void dragChanged();
  void hintChanged();
  // Once per turn, when the rounded-up content height moved by more than half a point.
  void contentHeightReported(double height);
  void renameRequested(const QString& sceneId, const QString& name);
  void promptShown(const QString& title, const QString& message, const QString& action,
                   const QString& close);

 private:
  void applyIfChanged(bool animating);
  void reconfigure(const QStringList& ids);
  void relayout();
  void scheduleReport();
  void watchLinks(SceneLinkStore* links);
  void retarget(QPointF p);
  void setHint(bool shown, QRectF rect = {});

  const NativeLib& lib_;
  QPointer<SceneStore> store_;
  QPointer<NativeSceneDraftStore> drafts_;
  QPointer<SceneLinkStore> links_;
  bool linksSet_ = false;
  SceneCardActions actions_;
  QHash<QString, SceneItem> scenesById_;
  QList<QStringList> columns_{{}, {}};
  QList<QStringList> shown_{{}, {}};
  std::optional<QString> hoveredId_;
  std::optional<QString> draggingId_;
  std::optional<Place> gap_;
  std::optional<Place> home_;
  double draggingHeight_ = 0;
  struct Ghost {
    double above = 0, below = 0, centre = 0;
  } ghost_;
  bool hintShown_ = false;
  QRectF hint_;
  bool hasApplied_ = false;
  bool animates_ = false;
  // The rows of the model: every card shown, in the order it first appeared.
  QStringList rows_;
  QHash<QString, double> heights_;
  QHash<QString, QRectF> frames_;
  MasonryLayout::Result layout_;
  double width_ = 450;
  std::optional<double> reported_;
  bool reportPending_ = false;
  QHash<QString, int> reconfigured_;
  QList<MenuEntry> menu_;
  QList<std::function<void()>> afterClose_;
};

}  // namespace lumora::app
