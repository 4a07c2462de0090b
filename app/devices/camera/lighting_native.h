// The app's second engine binder: the fourteen functions of the Looks lighting host and of the
// camera host, all optional, bound by name from the shell's candidate paths on first use.
// Slots are written once while binding and then read from any thread without a lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::app::camera {

class LightingNative {
 public:
  using NotifyFn = void (*)();
  using CameraStartFn = int32_t (*)(const char*);
  using CameraReadFn = int32_t (*)(int32_t, double*);
  using CameraSetAutomaticFn = int32_t (*)(int32_t, int32_t);

  void (*open)() = nullptr;
  void (*close)() = nullptr;
  char* (*snapshot)() = nullptr;
  void (*free)(char*) = nullptr;
  void (*setChanged)(NotifyFn) = nullptr;
  void (*command)(const char*, const char*, double) = nullptr;
  int32_t (*face)(uint32_t, uint32_t, float*, int32_t, float, float) = nullptr;
  int32_t (*facePoints)(uint32_t, uint32_t, float*, int32_t, float, float) = nullptr;
  int32_t (*faceInput)(int32_t, float, float, float, float) = nullptr;
  void (*cameraSetHost)(CameraStartFn, NotifyFn, CameraReadFn, CameraSetAutomaticFn) = nullptr;
  void (*cameraDevices)(const char*) = nullptr;
  void (*cameraFormat)(const char*, int32_t, int32_t) = nullptr;
  void (*cameraFrame)(const uint8_t*, int32_t, int32_t, int32_t) = nullptr;
  void (*cameraStopped)() = nullptr;

  // The process's binder; the first access binds.
  static const LightingNative& shared();
  // Binds from the first of `paths` that opens; slots stay null when none does.
  explicit LightingNative(const std::vector<std::string>& paths);

  // Sends a Looks command when the engine has the command function.
  void send(const std::string& command, const std::string& argument, double value) const;
};

}  // namespace lumora::app::camera
