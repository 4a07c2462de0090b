// The app's camera on the C side: the process's camera host, taking the app's functions, list,
// format, frames and reports, and the camera service over it, built on first need on the
// process engine's settings and executor. The Looks host takes both from here.
#pragma once

#include <memory>
#include <mutex>

#include "engine/looks/camera/callback_camera_host.h"
#include "engine/looks/camera/native_camera_service.h"
#include "engine/looks/face_interaction.h"

namespace lumora::capi {

class CameraBridge {
 public:
  // Built on first use and never destroyed, like the process engine.
  static CameraBridge& Process();

  const std::shared_ptr<looks::CallbackCameraHost>& Host() const { return host_; }
  // Builds the service on the first call; a failure is thrown and the next call tries again.
  std::shared_ptr<looks::NativeCameraService> Service();

 private:
  std::shared_ptr<looks::CallbackCameraHost> host_ = std::make_shared<looks::CallbackCameraHost>();
  std::mutex mu_;
  std::shared_ptr<looks::NativeCameraService> service_;
};

// The face view on the C side: the face interaction over the Looks host's published face scene
// input, its page changes posted through the host to the owner thread.
class FaceBridge {
 public:
  static FaceBridge& Process();

  looks::FaceInteraction& Interaction() { return interaction_; }

 private:
  FaceBridge();

  looks::FaceInteraction interaction_;
};

}  // namespace lumora::capi
