// The Smart Life page's paste editor holding 1 MiB of tinytuya output: one keystroke (a blank
// typed at the end, then taken back) to the updated entry list, which the form re-reads on every
// edit; beside the built engine's entry reader alone on the same text, called through dlopen.
// The output is the wizard's device list of 50 lights followed by its scan log.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>

#include "app/addlight/add_light_navigation.h"
#include "app/addlight/tuya_pair_form.h"
#include "app/addlight/tuya_pair_store.h"

namespace {

using namespace lumora::app;

constexpr int kLights = 50;

// Just under 1 MiB, so one typed character still fits the reader's limit.
std::string TinyTuyaOutput() {
  const std::size_t size = TuyaPairForm::kMaxFileBytes - 1;
  std::string text = "Found devices:\n[\n";
  char entry[256];
  for (int i = 0; i < kLights; ++i) {
    std::snprintf(entry, sizeof entry,
                  "  {\"name\": \"Lamp %d\", \"id\": \"bf%018d\", \"key\": \"%016d\", "
                  "\"ip\": \"10.0.0.%d\", \"version\": \"3.5\"}%s\n",
                  i, i, i, i + 1, i + 1 < kLights ? "," : "");
    text += entry;
  }
  text += "]\n";
  for (int line = 0; text.size() < size; ++line) {
    std::snprintf(entry, sizeof entry, "Scanning 10.0.%d.%d ... no answer\n", line / 250,
                  line % 250);
    text += entry;
  }
  text.resize(size);
  return text;
}

struct Page {
  QTemporaryDir home;
  std::unique_ptr<QGuiApplication> app;
  std::unique_ptr<NativeLib> lib;
  std::unique_ptr<TuyaPairStore> store;
  QQmlEngine* engine = nullptr;
  AddLightNavigation* nav = nullptr;
  QQuickWindow* window = nullptr;
  QQuickItem* panel = nullptr;
  QQuickItem* editor = nullptr;
  TuyaPairForm* form = nullptr;
  std::string text = TinyTuyaOutput();

  Page() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LUMORA_SETTINGS_PATH", home.filePath("settings.json").toUtf8());
    qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
    static int argc = 1;
    static char name[] = "tuya_page_bench";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
    lib = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_NATIVE_LIBRARY});
    if (!lib->isLoaded()) return;
    // No search of the network from the bench; the entries need none.
    lib->tableForTests().lm_tuya_pair_search = nullptr;
    // An engine without the cloud functions opens on the tab bar, where the paste tab is.
    lib->tableForTests().lm_tuya_cloud_find = nullptr;
    store = std::make_unique<TuyaPairStore>(*lib);
    engine = new QQmlEngine(app.get());
    nav = new AddLightNavigation(app.get());
    window = new QQuickWindow();
    window->resize(640, 520);
    QQmlComponent component(
        engine, QUrl(QStringLiteral(
                    "qrc:/qt-project.org/imports/Lumora/AddLight/TuyaPairPanel.qml")));
    panel = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("navigation"), QVariant::fromValue<QObject*>(nav)},
         {QStringLiteral("pair"), QVariant::fromValue<QObject*>(store.get())}}));
    if (panel == nullptr) return;
    panel->setParentItem(window->contentItem());
    window->show();
    form = qobject_cast<TuyaPairForm*>(panel->property("form").value<QObject*>());
    form->setTab(TuyaPairForm::Tab::paste);
    editor = panel->findChild<QQuickItem*>(QStringLiteral("pasteEditor"));
    editor->setProperty("text", QString::fromStdString(text));
    QCoreApplication::processEvents();
  }
  // The page goes before the store it reads, and cancels on its way out.
  ~Page() {
    delete panel;
    delete window;
  }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  bool ready() const { return editor != nullptr && form->pasteEntries().size() == kLights; }
};

Page& Shared() {
  static Page page;
  return page;
}

void BM_KeystrokeToUpdatedList(benchmark::State& state) {
  Page& page = Shared();
  if (!page.ready()) {
    state.SkipWithError("the page did not read the pasted entries");
    return;
  }
  // The editor keeps its text between runs: a blank past the output is taken back, else typed.
  const int end = static_cast<int>(page.text.size());
  for (auto _ : state) {
    if (page.editor->property("length").toInt() > end) {
      QMetaObject::invokeMethod(page.editor, "remove", Q_ARG(int, end), Q_ARG(int, end + 1));
    } else {
      QMetaObject::invokeMethod(page.editor, "insert", Q_ARG(int, end), Q_ARG(QString, " "));
    }
    // The list's rows are laid out in the polish that follows the edit.
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(page.form->pasteEntries().size());
  }
  if (page.form->pasteEntries().size() != kLights) state.SkipWithError("the list lost entries");
}
BENCHMARK(BM_KeystrokeToUpdatedList)->Unit(benchmark::kMillisecond);

void BM_EngineEntriesReadAlone(benchmark::State& state) {
  Page& page = Shared();
  if (page.lib == nullptr || !page.lib->isLoaded()) {
    state.SkipWithError("no engine");
    return;
  }
  auto read = reinterpret_cast<int32_t (*)(const char*)>(
      ::dlsym(page.lib->library(), "lm_tuya_pair_entries_read"));
  if (read == nullptr) {
    state.SkipWithError("the engine has no entry reader");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(read(page.text.c_str()));
  if (read(page.text.c_str()) != kLights) state.SkipWithError("the reader found other entries");
}
BENCHMARK(BM_EngineEntriesReadAlone)->Unit(benchmark::kMillisecond);

}  // namespace
