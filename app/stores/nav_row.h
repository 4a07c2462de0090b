// The light navigator's rows as the app draws them, made from the engine's layout, and which
// part of a card each row draws (a folder and its members form one card).
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

#include "app/engine/core_nav.h"

namespace lumora::app {

struct NavRow {
  enum class Kind { group, light };
  Kind kind = Kind::light;
  QString id;              // group id without "grp:", or the light id
  QString name;            // groups only
  int memberCount = 0;     // groups only: present members, shown or hidden
  bool collapsed = false;  // groups only
  bool member = false;     // lights only: inside a folder

  static NavRow group(QString id, QString name, int memberCount, bool collapsed) {
    return {Kind::group, std::move(id), std::move(name), memberCount, collapsed, false};
  }
  static NavRow light(QString id, bool member) {
    return {Kind::light, std::move(id), {}, 0, false, member};
  }
  // "grp:<id>" for a group (the engine's folder row id), the light id for a light.
  QString identity() const;
  friend bool operator==(const NavRow&, const NavRow&) = default;

  static QList<NavRow> rows(const QList<CoreNavRow>& core, const QSet<QString>& present,
                            const std::function<QString(const QString&)>& groupName);
};

struct CardSegment {
  enum class Kind { member, whole, head };
  Kind kind = Kind::whole;
  bool last = false;  // members only: the member that closes the card
  static CardSegment member(bool last) { return {Kind::member, last}; }
  static CardSegment whole() { return {Kind::whole, false}; }
  static CardSegment head() { return {Kind::head, false}; }
  friend bool operator==(const CardSegment&, const CardSegment&) = default;

  static QHash<QString, CardSegment> of(const QList<QString>& order,
                                        const QHash<QString, NavRow>& rowsById);
};

struct NavDropRequest {
  CoreNavZone zone = CoreNavZone::onRow;
  QString over;
  CoreNavBand band = CoreNavBand::middle;
  friend bool operator==(const NavDropRequest&, const NavDropRequest&) = default;
};

}  // namespace lumora::app
