// The app's second engine binder: the fourteen functions of the Looks lighting host and of the
// camera host, all optional, bound by name from the shell's candidate paths on first use.
// Slots are written once while binding and then read from any thread without a lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumora/native.h"

namespace lumora::app::camera {

class LightingNative {
 public:
  // Every slot takes its type from the export list.
  decltype(&lm_lighting_open) open = nullptr;
  decltype(&lm_lighting_close) close = nullptr;
  decltype(&lm_lighting_snapshot) snapshot = nullptr;
  decltype(&lm_string_free) free = nullptr;
  decltype(&lm_lighting_set_changed_callback) setChanged = nullptr;
  decltype(&lm_lighting_command) command = nullptr;
  decltype(&lm_lighting_face) face = nullptr;
  decltype(&lm_lighting_face_points) facePoints = nullptr;
  decltype(&lm_lighting_face_input) faceInput = nullptr;
  decltype(&lm_camera_set_host) cameraSetHost = nullptr;
  decltype(&lm_camera_devices) cameraDevices = nullptr;
  decltype(&lm_camera_format) cameraFormat = nullptr;
  decltype(&lm_camera_frame) cameraFrame = nullptr;
  decltype(&lm_camera_stopped) cameraStopped = nullptr;

  // The process's binder; the first access binds.
  static const LightingNative& shared();
  // Binds from the first of `paths` that opens; slots stay null when none does.
  explicit LightingNative(const std::vector<std::string>& paths);

  // Sends a Looks command when the engine has the command function.
  void send(const std::string& command, const std::string& argument, double value) const;
};

}  // namespace lumora::app::camera
