#pragma once

#include "engine/looks/face_interaction.h"

namespace lumora::capi {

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
