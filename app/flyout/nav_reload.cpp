/*
 * Makes one pass over the keys in display order, testing row data first and light identity second,
 * so the result keeps that order.
 */
#include "app/flyout/nav_reload.h"

namespace lumora::app {

QList<QString> rowsToReload(const QList<QString>& order, const QHash<QString, NavRow>& rows,
                            const QHash<QString, NavRow>& previous,
                            const QHash<QString, LightIdentity>& hosted,
                            const QSet<QString>& existing,
                            const QHash<QString, LightIdentity>& current) {
  QList<QString> out;
  for (const QString& key : order) {
    if (!existing.contains(key)) continue;
    const auto now = rows.constFind(key);
    const auto before = previous.constFind(key);
    const bool hasNow = now != rows.constEnd();
    const bool hadBefore = before != previous.constEnd();
    // Past the first test both flags agree, so hasNow alone proves both iterators can be
    // dereferenced; a key absent from both maps goes on to the identity check.
    if (hasNow != hadBefore || (hasNow && *now != *before)) {
      out.push_back(key);
      // Keeps a key that fails both checks from being added twice.
      continue;
    }
    const auto configured = hosted.constFind(key);
    // With no light recorded as configured there is nothing to compare, even if current has one.
    if (configured == hosted.constEnd()) continue;
    const auto shows = current.constFind(key);
    if (shows == current.constEnd() || *shows != *configured) out.push_back(key);
  }
  return out;
}

}  // namespace lumora::app
