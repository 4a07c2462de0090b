#include "app/addlight/add_light_navigation.h"

#include <QHash>

namespace lumora::app {
namespace {

using Kind = AddLightView::Page::Kind;

constexpr double kWindowWidth = 640;

QString kindName(Kind kind) {
  switch (kind) {
    case Kind::pair:
      return QStringLiteral("pair");
    case Kind::brand:
      return QStringLiteral("brand");
    case Kind::cloud:
      return QStringLiteral("cloud");
    case Kind::network:
      return QStringLiteral("network");
    case Kind::tuyaGuide:
      return QStringLiteral("tuyaGuide");
    case Kind::tinyTuyaGuide:
      return QStringLiteral("tinyTuyaGuide");
  }
  return {};
}

QVariantMap placementMap(const AddLightView::Placement& p) {
  return {{QStringLiteral("x"), p.x},
          {QStringLiteral("opacity"), p.opacity},
          {QStringLiteral("enabled"), p.enabled},
          {QStringLiteral("onTop"), p.onTop}};
}

}  // namespace

bool operator==(const AddLightView::Page& a, const AddLightView::Page& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == Kind::brand) return a.brand == b.brand;
  if (a.kind == Kind::tuyaGuide) return a.form == b.form;
  return true;
}

size_t qHash(const AddLightView::Page& page, size_t seed) {
  const int payload = page.kind == Kind::brand ? static_cast<int>(page.brand) : 0;
  const quintptr form = page.kind == Kind::tuyaGuide ? reinterpret_cast<quintptr>(page.form) : 0;
  return qHashMulti(seed, static_cast<int>(page.kind), payload, form);
}

AddLightView::Placement AddLightView::placement(int position, int count, bool sliding,
                                                bool reduceMotion) {
  if (position >= count - 1) return {};
  Placement covered;
  covered.onTop = false;
  covered.enabled = false;
  covered.x = reduceMotion ? 0 : -kWindowWidth;
  // A covered page shows only while it moves; under reduce motion it never does.
  covered.opacity = (sliding && !reduceMotion) ? 1 : 0;
  return covered;
}

AddLightView::Placement AddLightView::leaving(bool reduceMotion) {
  Placement out;
  out.onTop = false;
  out.enabled = false;
  out.x = reduceMotion ? 0 : kWindowWidth;
  out.opacity = reduceMotion ? 0 : 1;
  return out;
}

AddLightNavigation::AddLightNavigation(QObject* parent) : QObject(parent) {
  slide_.setSingleShot(true);
  slide_.setInterval(kSlideMilliseconds);
  connect(&slide_, &QTimer::timeout, this, &AddLightNavigation::finishSlide);
}

template <class Change>
void AddLightNavigation::go(Change change) {
  sliding_ = true;
  emit slidingChanged();
  change();
  slide_.start();
}

void AddLightNavigation::finishSlide() {
  slide_.stop();
  stack_.dropLeaving();
  if (!sliding_) return;
  sliding_ = false;
  emit slidingChanged();
}

void AddLightNavigation::push(const AddLightView::Page& page) {
  go([&] {
    // A page still sliding out ends first, so that the flow it cancels as it goes cannot end
    // the one the new page starts.
    stack_.dropLeaving();
    path_.push_back(page);
    stack_.add(kindName(page.kind),
               page.kind == Kind::brand ? brands::rawValue(page.brand) : QString(),
               page.kind == Kind::tuyaGuide ? const_cast<QObject*>(page.form) : nullptr, depth());
    emit pathChanged();
  });
}

void AddLightNavigation::push(const QString& kind, const QString& brand, QObject* form) {
  static const QHash<QString, Kind> kinds = {
      {QStringLiteral("pair"), Kind::pair},
      {QStringLiteral("brand"), Kind::brand},
      {QStringLiteral("cloud"), Kind::cloud},
      {QStringLiteral("network"), Kind::network},
      {QStringLiteral("tuyaGuide"), Kind::tuyaGuide},
      {QStringLiteral("tinyTuyaGuide"), Kind::tinyTuyaGuide},
  };
  const auto found = kinds.find(kind);
  if (found == kinds.end()) return;
  AddLightView::Page page = AddLightView::Page::of(*found);
  if (page.kind == Kind::brand) {
    const auto b = brands::fromRaw(brand);
    if (!b) return;
    page.brand = *b;
  } else if (page.kind == Kind::tuyaGuide) {
    if (form == nullptr) return;
    page.form = form;
  }
  push(page);
}

void AddLightNavigation::back() {
  go([&] {
    if (path_.isEmpty()) return;
    path_.pop_back();
    stack_.leaveTop();
    emit pathChanged();
  });
}

QVariantMap AddLightNavigation::placement(int position, int count, bool sliding,
                                          bool reduceMotion) const {
  return placementMap(AddLightView::placement(position, count, sliding, reduceMotion));
}

QVariantMap AddLightNavigation::leavingPlacement(bool reduceMotion) const {
  return placementMap(AddLightView::leaving(reduceMotion));
}

QVariantList AddLightNavigation::pageRows() const {
  QVariantList out;
  for (const auto& page : path_) {
    QVariantMap row{{QStringLiteral("kind"), kindName(page.kind)}};
    if (page.kind == Kind::brand) row.insert(QStringLiteral("brand"), brands::rawValue(page.brand));
    if (page.kind == Kind::tuyaGuide) {
      row.insert(QStringLiteral("form"), QVariant::fromValue(const_cast<QObject*>(page.form)));
    }
    out.push_back(row);
  }
  return out;
}

}  // namespace lumora::app
