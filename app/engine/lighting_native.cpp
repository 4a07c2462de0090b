#include "app/engine/lighting_native.h"

#include <dlfcn.h>

#include "app/engine/native_dylib.h"

namespace lumora::app::camera {

namespace {

template <class Fn>
void Bind(void* library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(::dlsym(library, name));
}

}  // namespace

const LightingNative& LightingNative::shared() {
  static const LightingNative* instance = new LightingNative(NativeDylib::candidatePaths());
  return *instance;
}

LightingNative::LightingNative(const std::vector<std::string>& paths) {
  void* library = nullptr;
  for (const std::string& path : paths) {
    library = ::dlopen(path.c_str(), RTLD_NOW);
    if (library != nullptr) break;
  }
  // The library stays open for the life of the process.
  if (library == nullptr) return;
  Bind(library, "lm_lighting_open", open);
  Bind(library, "lm_lighting_close", close);
  Bind(library, "lm_lighting_snapshot", snapshot);
  Bind(library, "lm_string_free", free);
  Bind(library, "lm_lighting_set_changed_callback", setChanged);
  Bind(library, "lm_lighting_command", command);
  Bind(library, "lm_lighting_face", face);
  Bind(library, "lm_lighting_face_points", facePoints);
  Bind(library, "lm_lighting_face_input", faceInput);
  Bind(library, "lm_camera_set_host", cameraSetHost);
  Bind(library, "lm_camera_devices", cameraDevices);
  Bind(library, "lm_camera_format", cameraFormat);
  Bind(library, "lm_camera_frame", cameraFrame);
  Bind(library, "lm_camera_stopped", cameraStopped);
}

void LightingNative::send(const std::string& command_word, const std::string& argument,
                          double value) const {
  if (command != nullptr) command(command_word.c_str(), argument.c_str(), value);
}

}  // namespace lumora::app::camera
