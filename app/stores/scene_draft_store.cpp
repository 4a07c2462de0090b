#include "app/stores/scene_draft_store.h"

#include <pthread.h>

#include <QHash>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "app/engine/main_thread.h"

namespace lumora::app {

// A serial queue on a thread of its own: jobs run one at a time in the order queued.
class DraftQueue {
 public:
  explicit DraftQueue(const char* label) : thread_([this] { run(); }) {
    // Thread names are at most 15 bytes; the label's tail is the part that tells.
    std::string name = label;
    if (name.size() > 15) name = name.substr(name.size() - 15);
    ::pthread_setname_np(thread_.native_handle(), name.c_str());
  }
  // Runs what is queued, then ends the thread.
  ~DraftQueue() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  DraftQueue(const DraftQueue&) = delete;
  DraftQueue& operator=(const DraftQueue&) = delete;

  void async(std::function<void()> job) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
  }

  // Queues the job and returns once it and everything queued before it has run.
  void sync(std::function<void()> job) {
    std::mutex doneMu;
    std::condition_variable doneCv;
    bool done = false;
    async([&] {
      job();
      std::lock_guard lock(doneMu);
      done = true;
      doneCv.notify_all();
    });
    std::unique_lock lock(doneMu);
    doneCv.wait(lock, [&] { return done; });
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

struct NativeSceneDraftStore::Unlanded {
  std::mutex mu;
  std::set<std::string> ids;
  // Takes the id; false when the quit cancel already took it.
  bool take(const std::string& id) {
    std::lock_guard lock(mu);
    return ids.erase(id) > 0;
  }
};

namespace {

static const Installed<SceneDraftStore, NativeSceneDraftStore> installed;

}  // namespace

NativeSceneDraftStore::NativeSceneDraftStore(const NativeLib& lib, QObject* parent)
    : QObject(parent),
      lib_(lib),
      lifecycle_(std::make_unique<DraftQueue>(kQueueLabel)),
      unlanded_(std::make_shared<Unlanded>()),
      liveLights_([] { return QList<std::shared_ptr<NativeLight>>{}; }) {}

NativeSceneDraftStore::NativeSceneDraftStore() : NativeSceneDraftStore(NativeLib::shared()) {}

NativeSceneDraftStore::~NativeSceneDraftStore() { lifecycle_.reset(); }

NativeSceneDraftStore* NativeSceneDraftStore::installed() {
  return dynamic_cast<NativeSceneDraftStore*>(&SceneDraftStore::shared());
}

QQmlListProperty<NativeLight> NativeSceneDraftStore::listOf(QList<NativeLight*>* list) {
  return QQmlListProperty<NativeLight>(
      this, list,
      [](QQmlListProperty<NativeLight>* p) {
        return static_cast<QList<NativeLight*>*>(p->data)->size();
      },
      [](QQmlListProperty<NativeLight>* p, qsizetype i) {
        return static_cast<QList<NativeLight*>*>(p->data)->at(i);
      });
}

void NativeSceneDraftStore::setLiveLights(LiveLights lights) {
  liveLights_ = lights ? std::move(lights) : [] { return QList<std::shared_ptr<NativeLight>>{}; };
}

void NativeSceneDraftStore::open(const QString& sceneId) {
  if (isOpen_) return;
  const auto lifecycle = lib_.sceneDraftLifecycle();
  if (!lifecycle) return;
  const uint64_t token = ++openToken_;
  isOpen_ = true;
  isNew_ = sceneId.isEmpty();
  name_.clear();
  canSave_ = false;
  absentCount_ = 0;
  const QList<NativeLight*> oldRows = std::exchange(rows_, {});
  addable_.clear();
  for (NativeLight* row : oldRows) row->deleteLater();
  emit stateChanged();
  emit contentChanged();
  emit rowsChanged();
  emit addableChanged();

  const std::string scene = sceneId.toStdString();
  const QPointer<NativeSceneDraftStore> self(this);
  const std::shared_ptr<Unlanded> unlanded = unlanded_;
  lifecycle_->async([lc = *lifecycle, scene, token, self, unlanded] {
    char* text = lc.begin(scene.c_str());
    const std::string id = text != nullptr ? text : "";
    if (text != nullptr) lc.free(text);
    if (!id.empty()) {
      std::lock_guard lock(unlanded->mu);
      unlanded->ids.insert(id);
    }
    postToMain([self, id, token, unlanded] {
      // Taken already: the quit cancel put this draft away.
      if (!id.empty() && !unlanded->take(id)) return;
      if (self != nullptr) self->landed(QString::fromStdString(id), token);
    });
  });
}

void NativeSceneDraftStore::landed(const QString& id, uint64_t token) {
  if (token == openToken_ && isOpen_) {
    if (id.isEmpty()) {
      isOpen_ = false;
      emit stateChanged();
      return;
    }
    draftId_ = id;
    refresh();
    // Announced once the draft's content is read, so views that follow the id see its name.
    emit stateChanged();
    if (!onScreen_) suspendPreview();
    return;
  }
  if (!id.isEmpty()) cancelOnQueue(id);
}

void NativeSceneDraftStore::suspendPreview() const {
  if (lib_.isLoaded() && lib_.table().lm_scene_preview_suspend != nullptr) {
    lib_.table().lm_scene_preview_suspend();
  }
}

void NativeSceneDraftStore::refresh() {
  if (draftId_.isEmpty()) return;
  QHash<QString, std::shared_ptr<NativeLight>> live;
  for (const std::shared_ptr<NativeLight>& light : liveLights_()) {
    if (light != nullptr && !live.contains(light->id())) live.insert(light->id(), light);
  }
  name_ = lib_.sceneDraftName(draftId_);
  canSave_ = lib_.sceneDraftCanSave(draftId_);
  absentCount_ = lib_.sceneDraftAbsentCount(draftId_);
  emit contentChanged();

  QHash<QString, NativeLight*> current;
  for (NativeLight* row : rows_) {
    if (!current.contains(row->id())) current.insert(row->id(), row);
  }
  QList<NativeLight*> next;
  for (const QString& id : lib_.sceneDraftRowLightIds(draftId_)) {
    if (NativeLight* row = current.value(id)) {
      // Kept: views bound to it keep their identity.
      current.remove(id);
      row->reloadDraftValues();
      next.append(row);
    } else if (const auto light = live.value(id)) {
      next.append(new NativeLight(draftId_, *light, lib_, this));
    }
  }
  const bool rowsMoved = next != rows_;
  rows_ = next;
  for (NativeLight* gone : current) {
    if (!rows_.contains(gone)) gone->deleteLater();
  }
  if (rowsMoved) emit rowsChanged();

  QList<std::shared_ptr<NativeLight>> held;
  QList<NativeLight*> add;
  for (const QString& id : lib_.sceneDraftAddableLightIds(draftId_)) {
    if (auto light = live.value(id)) {
      add.append(light.get());
      held.append(std::move(light));
    }
  }
  addableHeld_ = std::move(held);
  if (add != addable_) {
    addable_ = add;
    emit addableChanged();
  }
}

void NativeSceneDraftStore::setName(const QString& name) {
  if (draftId_.isEmpty()) return;
  lib_.sceneDraftSetName(draftId_, name);
  name_ = lib_.sceneDraftName(draftId_);
  canSave_ = lib_.sceneDraftCanSave(draftId_);
  emit contentChanged();
}

void NativeSceneDraftStore::addLight(const QString& lightId) {
  if (draftId_.isEmpty()) return;
  lib_.sceneDraftAddLight(draftId_, lightId);
  refresh();
}

void NativeSceneDraftStore::removeLight(const QString& lightId) {
  if (draftId_.isEmpty()) return;
  lib_.sceneDraftRemoveLight(draftId_, lightId);
  refresh();
}

void NativeSceneDraftStore::save() {
  if (draftId_.isEmpty()) return;
  if (lib_.sceneDraftSave(draftId_).isEmpty()) return;
  close();
  if (lib_.isLoaded() && lib_.table().lm_scene_preview_restore_room != nullptr) {
    lib_.table().lm_scene_preview_restore_room();
  }
}

void NativeSceneDraftStore::close() {
  draftId_.clear();
  isOpen_ = false;
  const QList<NativeLight*> oldRows = std::exchange(rows_, {});
  addable_.clear();
  addableHeld_.clear();
  for (NativeLight* row : oldRows) row->deleteLater();
  emit stateChanged();
  emit rowsChanged();
  emit addableChanged();
}

void NativeSceneDraftStore::cancel() {
  if (!isOpen_) return;
  if (!draftId_.isEmpty()) {
    const QString id = draftId_;
    close();
    cancelOnQueue(id);
    return;
  }
  ++openToken_;
  isOpen_ = false;
  emit stateChanged();
}

void NativeSceneDraftStore::cancelOnQueue(const QString& id) {
  const auto lifecycle = lib_.sceneDraftLifecycle();
  if (!lifecycle) return;
  lifecycle_->async([cancel = lifecycle->cancel, id = id.toStdString()] { cancel(id.c_str()); });
}

void NativeSceneDraftStore::cancelBeforeQuit() {
  ++openToken_;
  const auto lifecycle = lib_.sceneDraftLifecycle();
  if (!lifecycle) return;
  const bool opening = isOpen_ && draftId_.isEmpty();
  if (draftId_.isEmpty() && !opening) return;
  const std::string open = draftId_.toStdString();
  if (!draftId_.isEmpty()) close();
  // An open still under way would otherwise start its preview while the engine shuts down:
  // behind it on the queue, the draft its begin returned is put away too.
  lifecycle_->sync([cancel = lifecycle->cancel, open, unlanded = unlanded_] {
    if (!open.empty()) cancel(open.c_str());
    std::set<std::string> ids;
    {
      std::lock_guard lock(unlanded->mu);
      ids.swap(unlanded->ids);
    }
    for (const std::string& id : ids) cancel(id.c_str());
  });
}

void NativeSceneDraftStore::setOnScreen(bool visible) {
  if (visible == onScreen_) return;
  onScreen_ = visible;
  if (draftId_.isEmpty()) return;
  if (!visible) {
    suspendPreview();
    return;
  }
  if (lib_.isLoaded() && lib_.table().lm_scene_preview_resume != nullptr) {
    lib_.table().lm_scene_preview_resume();
  }
  refresh();
}

}  // namespace lumora::app
