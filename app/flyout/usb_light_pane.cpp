/*
 * Turns the state of the USB access store into the pane's texts and carries out its buttons. The
 * getters ask the store again on each call, and the store's signals are passed on as changed() and
 * attentionChanged() so that bindings read anew. With no store set, the pane falls back to the
 * general title and the message without install steps. Besides the store pointer it keeps just the
 * text of the last failed copy.
 */
#include "app/flyout/usb_light_pane.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/engine/native_lib.h"

namespace lumora::app {

QString UsbLightPane::titleFor(const QSet<Brand>& attached) {
  // Whole sets are compared, so {litra, elgato} matches neither brand and gets the general title,
  // as does an empty set.
  if (attached == QSet<Brand>{Brand::litra}) return QStringLiteral("Let Lumora use your Litra");
  if (attached == QSet<Brand>{Brand::elgato}) {
    return QStringLiteral("Let Lumora use your Elgato light");
  }
  return QStringLiteral("Let Lumora use your USB lights");
}

QString UsbLightPane::messageFor(Access access) {
  QString text = QStringLiteral(
      "Linux lets an app control a USB light only when a device rule allows it. Lumora only "
      "sends it brightness and colour temperature, and reads no keys or clicks.");
  if (access == Access::denied) {
    text += QStringLiteral(
        "\n\nInstall Lumora's device rule, then unplug the light and plug it in again.");
  }
  return text;
}

void UsbLightPane::setStore(UsbLightAccessStore* store) {
  // A replaced store may live on; without this its signals would still reach the pane.
  if (store_ != nullptr) disconnect(store_, nullptr, this, nullptr);
  store_ = store;
  if (store_ != nullptr) {
    connect(store_, &UsbLightAccessStore::accessChanged, this, &UsbLightPane::changed);
    connect(store_, &UsbLightAccessStore::attachedBrandsChanged, this, &UsbLightPane::changed);
    connect(store_, &UsbLightAccessStore::needsAttentionChanged, this,
            &UsbLightPane::attentionChanged);
  }
  // Sent for a null store too, since every getter that reads the store may now answer differently.
  emit changed();
  emit attentionChanged();
}

QString UsbLightPane::title() const {
  return titleFor(store_ != nullptr ? store_->attachedBrands() : QSet<Brand>{});
}

QString UsbLightPane::message() const {
  return messageFor(store_ != nullptr ? store_->access() : Access::unknown);
}

QString UsbLightPane::mainAction() const {
  return denied() ? QStringLiteral("Copy install commands") : QStringLiteral("Continue");
}

void UsbLightPane::runMainAction() {
  if (store_ == nullptr) return;
  if (denied()) {
    copyInstallCommands();
  } else {
    store_->refresh();
  }
}

void UsbLightPane::done() {
  if (store_ != nullptr) store_->setDismissed(true);
}

void UsbLightPane::copyInstallCommands() {
  QString error;
  // The rule is written first because the command names its path; if that fails, the clipboard
  // keeps what it had.
  const auto path = UsbLightAccessStore::writeDeviceRule(&error);
  QString next;
  if (!path) {
    next = QStringLiteral("Couldn't write Lumora's device rule: ") + error + QStringLiteral(".");
    NativeLib::log(NativeLib::LogLevel::warning, QStringLiteral("usb"), next);
  } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(UsbLightAccessStore::installCommand(*path));
    NativeLib::log(NativeLib::LogLevel::info, QStringLiteral("usb"),
                   QStringLiteral("the device rule's install commands were copied for ") + *path);
  }
  if (next != copyError_) {
    copyError_ = next;
    emit copyErrorChanged();
  }
}

}  // namespace lumora::app
