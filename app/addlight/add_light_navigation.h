// The add-light window's page stack: the pages above the hub, and the push and back that every
// page calls. Each change runs through one slide: `sliding` holds while it animates, and a page
// that a back took off stays drawn (`stack`) until its slide ends. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include "app/addlight/add_light_brand.h"
#include "app/addlight/add_light_stack.h"

namespace lumora::app {

struct AddLightView {
  // One page above the hub.
  struct Page {
    enum class Kind : uint8_t { pair, brand, cloud, network, tuyaGuide, tinyTuyaGuide };
    Kind kind = Kind::pair;
    AddLightBrand brand = AddLightBrand::razer;  // for `brand` only
    const QObject* form = nullptr;               // for `tuyaGuide` only: compared by identity

    static Page of(Kind kind) { return {kind, AddLightBrand::razer, nullptr}; }
    static Page forBrand(AddLightBrand brand) { return {Kind::brand, brand, nullptr}; }
    static Page tuyaGuideFor(const QObject* form) {
      return {Kind::tuyaGuide, AddLightBrand::razer, form};
    }
    friend bool operator==(const Page& a, const Page& b);
  };

  // Where a page of the stack is drawn (position 0 is the hub, the top is count - 1).
  struct Placement {
    double x = 0;
    double opacity = 1;
    bool enabled = true;  // takes clicks and is read by accessibility
    bool onTop = true;
    friend bool operator==(const Placement&, const Placement&) = default;
  };
  static Placement placement(int position, int count, bool sliding, bool reduceMotion);
  // A page that a back took off: out to the right edge, or fading out under reduce motion.
  static Placement leaving(bool reduceMotion);
};

size_t qHash(const AddLightView::Page& page, size_t seed = 0);

class AddLightNavigation : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AddLightNavigation)
  QML_UNCREATABLE("the add-light window owns its navigation")
  // {kind, brand, form} of each page above the hub, in push order.
  Q_PROPERTY(QVariantList pages READ pageRows NOTIFY pathChanged)
  Q_PROPERTY(int depth READ depth NOTIFY pathChanged)
  Q_PROPERTY(bool sliding READ sliding NOTIFY slidingChanged)
  Q_PROPERTY(int slideMilliseconds READ slideMilliseconds CONSTANT)
  // The pages to draw, each row kept for its page's life (AddLightStack).
  Q_PROPERTY(QAbstractItemModel* stack READ stack CONSTANT)

 public:
  // The critically damped spring's stand-in: a 0.35 s ease-out.
  static constexpr int kSlideMilliseconds = 350;

  explicit AddLightNavigation(QObject* parent = nullptr);

  const QList<AddLightView::Page>& path() const { return path_; }
  int depth() const { return static_cast<int>(path_.size()); }
  bool sliding() const { return sliding_; }
  int slideMilliseconds() const { return kSlideMilliseconds; }
  QVariantList pageRows() const;
  AddLightStack* stack() { return &stack_; }

  void push(const AddLightView::Page& page);
  // "pair", "cloud", "network", "tinyTuyaGuide", "brand" with a raw brand value, or "tuyaGuide"
  // with its form; anything else is ignored.
  Q_INVOKABLE void push(const QString& kind, const QString& brand = {}, QObject* form = nullptr);
  Q_INVOKABLE void back();
  // The stack's placement of a page, for the view's bindings.
  Q_INVOKABLE QVariantMap placement(int position, int count, bool sliding, bool reduceMotion) const;
  Q_INVOKABLE QVariantMap leavingPlacement(bool reduceMotion) const;
  // The "Finish" of a paired step: the window closes.
  Q_INVOKABLE void closeWindow() { emit closeRequested(); }
  // Ends a running slide at once, as its animation would.
  void finishSlide();

 signals:
  void pathChanged();
  void slidingChanged();
  void closeRequested();

 private:
  template <class Change>
  void go(Change change);

  QList<AddLightView::Page> path_;
  AddLightStack stack_;
  bool sliding_ = false;
  QTimer slide_;
};

}  // namespace lumora::app
