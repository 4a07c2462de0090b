// The shared vocabulary of scene links: sources and statuses, the records the service hands out,
// and the two interfaces between the service and a scene source.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"

namespace lumora::scenes::links {

// The integer is what the C interface passes.
enum class SceneLinkSource { Kivo = 0, Obs = 1 };

enum class SceneLinkStatus {
  NotRunning = 0,
  Connected = 1,
  ServerOff = 2,
  AuthFailed = 3,
  Faulted = 4
};

std::string_view Name(SceneLinkSource source);
std::string_view Name(SceneLinkStatus status);

struct ExternalScene {
  std::string Id;
  std::string Name;
  bool operator==(const ExternalScene&) const = default;
};

struct SceneLink {
  std::string ExternalId;
  std::string ExternalName;
  std::string SceneId;
  bool operator==(const SceneLink&) const = default;
};

struct SceneLinkChoice {
  std::string Id;
  std::string Name;
  bool Linked = false;
  bool operator==(const SceneLinkChoice&) const = default;
};

// An empty ActionText marks a prompt without an action.
struct SceneLinkPrompt {
  std::string Id;
  std::string Title;
  std::string Message;
  std::string ActionText;
  std::string CloseText;
  bool operator==(const SceneLinkPrompt&) const = default;
};

// Called from one source run, one report at a time.
class ISceneSourceListener {
 public:
  virtual ~ISceneSourceListener() = default;
  virtual void Catalogue(const std::vector<ExternalScene>& scenes) = 0;
  // `force` asks for the linked scene even when nothing was reported before on this connection.
  virtual void Current(const std::string& external_id, bool force) = 0;
  virtual void Renamed(const std::string& old_id, const std::string& new_id,
                       const std::string& new_name) = 0;
};

class ISceneSource {
 public:
  virtual ~ISceneSource() = default;
  virtual SceneLinkSource Kind() const = 0;
  // One connection; answers the status it ended in (NotRunning, ServerOff or AuthFailed). Throws
  // OperationCanceled when `stop` ended it, and passes a listener's failure on.
  virtual core::Task<SceneLinkStatus> RunAsync(ISceneSourceListener& listener,
                                               core::CancellationToken stop) = 0;
};

// Raised by the service's listener when handling a report failed; the loop logs the inner error.
class ListenerFault : public std::runtime_error {
 public:
  ListenerFault(std::exception_ptr inner, std::string inner_text)
      : std::runtime_error("Handling a scene link update failed."),
        inner_(std::move(inner)),
        inner_text_(std::move(inner_text)) {}
  const std::exception_ptr& Inner() const { return inner_; }
  const std::string& InnerText() const { return inner_text_; }

 private:
  std::exception_ptr inner_;
  std::string inner_text_;
};

}  // namespace lumora::scenes::links
