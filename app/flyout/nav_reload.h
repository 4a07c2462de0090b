// Which shown rows of the light list must be configured again after the rows changed: those
// whose row differs from before, and those that now stand for another light object than the one
// configured into them.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "app/stores/nav_row.h"

namespace lumora::app {

// The identity of the light object a row shows (its address); compared, never dereferenced.
using LightIdentity = const void*;

// In `order`: the keys shown now (`existing`) whose row in `rows` differs from `previous`
// (present against absent counts), or whose row is the same but whose `hosted` light differs
// from the `current` one (or has none now). Rows not shown yet are left to their first showing.
QList<QString> rowsToReload(const QList<QString>& order, const QHash<QString, NavRow>& rows,
                            const QHash<QString, NavRow>& previous,
                            const QHash<QString, LightIdentity>& hosted,
                            const QSet<QString>& existing,
                            const QHash<QString, LightIdentity>& current);

}  // namespace lumora::app
