// Runs a step of the start once the tray icon is on screen.
#pragma once

#include <QObject>
#include <functional>

namespace lumora::app {

// Runs `then` once: on the turn after the first widget paint (the XEmbed tray icon's), or after
// `limitMs` when none comes (a StatusNotifierItem host paints the icon itself). Deletes itself.
class AfterFirstPaint final : public QObject {
 public:
  AfterFirstPaint(std::function<void()> then, int limitMs, QObject* parent);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fire();

  std::function<void()> then_;
};

}  // namespace lumora::app
