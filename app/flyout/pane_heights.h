// The flyout's pane height from what each pane last reported: clamped to [64, cap], the cap before
// any report, 320 for the Lights pane without lights, the notices block counted only while shown.
#pragma once

#include <optional>

namespace lumora::app {

class PaneHeights {
 public:
  static constexpr double kWidth = 450;
  static constexpr double kCap = 508;
  static constexpr double kSmallest = 64;
  static constexpr double kEmpty = 320;
  static constexpr double kMeasuringLooks = 540;

  enum class Tab { looks, lights, scenes };
  enum class Field { lightList, notice, scenes, editor, looks };

  struct Inputs {
    Tab tab = Tab::lights;
    bool hasNoLights = false;
    bool showsNotice = false;
    bool isMeasuring = false;
    bool isEditingScene = false;
  };

  // Stores a report; answers whether the change animates (only once a height was known).
  bool take(Field field, double height, bool animated);
  // The scene draft closed: the next editor starts from its own report.
  void draftClosed() { editor_.reset(); }

  std::optional<double> measured(const Inputs& in) const;
  // The measured height, else the last known one, else the cap; remembers a measured one.
  double paneHeight(const Inputs& in);
  // A pane's own height: its report clamped, else the pane height.
  double ownHeight(std::optional<double> report, const Inputs& in);

  std::optional<double> lightList() const { return lightList_; }
  std::optional<double> shown() const { return shown_; }

 private:
  static double clamp(double h);

  std::optional<double> lightList_;
  double notice_ = 0;
  std::optional<double> scenes_;
  std::optional<double> editor_;
  std::optional<double> shown_;
  std::optional<double> looks_;
};

}  // namespace lumora::app
