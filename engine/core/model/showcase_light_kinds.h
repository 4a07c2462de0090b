// The simulated lights of a showcase: the mock light kinds, marked as lights that read their
// state back so that they count as reporting lights.
#pragma once

#include "engine/core/model/mock_light_base.h"

namespace lumora::core {

class ShowcaseDimmerLight final : public MockLightBase, public virtual IReadableLight {
 public:
  using MockLightBase::MockLightBase;
};

class ShowcaseWhiteLight final : public MockTunableLight, public virtual IReadableLight {
 public:
  using MockTunableLight::MockTunableLight;
};

class ShowcaseColourLight final : public MockTunableLight,
                                  public virtual IColourLight,
                                  public virtual ITransientOutputLight,
                                  public virtual IReadableLight {
 public:
  using MockTunableLight::MockTunableLight;
  Task<void> SetColourAsync(util::Color colour, CancellationToken cancellation) override;
  // Passing output is accepted and not shown: a showcase holds still.
  Task<void> SetTransientBrightnessAsync(double brightness,
                                         CancellationToken cancellation) override;
  Task<void> EndTransientAsync(CancellationToken cancellation) override;
};

class ShowcaseMixerLight final : public MockMixerLight, public virtual IReadableLight {
 public:
  using MockMixerLight::MockMixerLight;
};

}  // namespace lumora::core
