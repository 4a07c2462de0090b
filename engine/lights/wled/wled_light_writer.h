// The one writer of a WLED light: keeps only the newest wanted power, brightness, colour and white
// temperature and folds everything pending into one POST from one send loop, so a dragged slider
// costs one request per completed send and never more than one request is on the wire.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/kit/value_writer.h"
#include "engine/lights/wled/wled_client.h"

namespace lumora::wled {

using WledColour = std::array<int, 4>;  // red, green, blue, white, 0..255

struct WledValues {
  std::optional<bool> power;
  std::optional<bool> on_with_brightness;  // rides with the brightness, not a quantity
  std::optional<int> brightness;
  std::optional<WledColour> colour;
  std::optional<int> cct;
  lights::kit::Fields Carried() const;
};

class WledLightWriter : public lights::kit::ValueWriterFront<WledValues> {
 public:
  using FailureCallback = std::function<void(std::exception_ptr)>;
  using Colour = WledColour;

  // Starts the send loop on the executor. A null client is an argument error naming "client".
  // The failure callback hears of every failed send other than the writer's own shutdown. The
  // owner disposes the writer before the last reference goes: the loop runs on it until then.
  static std::shared_ptr<WledLightWriter> Create(std::shared_ptr<IWledClient> client,
                                                 core::Executor executor,
                                                 FailureCallback on_failure = {});
  ~WledLightWriter() override;

  // Requests made once disposal began are dropped.
  void RequestOnOff(bool on);
  // `on` goes with the brightness unless a power change is pending too.
  void RequestBrightness(int bri, bool on);
  void RequestOnOffAndBrightness(bool on, int bri);
  void RequestColour(int r, int g, int b, int w);
  void RequestWhite(int cct, bool white_channel);
  void RequestOnWithWhite(int cct, bool white_channel, std::optional<int> bri);

  // The segment every later segment write names; none leaves "id" out, so the device writes its
  // selected segments.
  void SetTargetSegment(std::optional<int> segment);

  // Sent: after each send, failed ones too, with the quantities it carried: power,
  // brightness, colour, temperature, in that order. DisposeAsync: the loop stops after the send
  // on the wire, if any.

 private:
  using Values = WledValues;

  WledLightWriter(std::shared_ptr<IWledClient> client, core::Executor executor,
                  FailureCallback on_failure);
  static void SetWhite(Values& v, int cct, bool white_channel);
  core::Task<bool> SendPass(core::CancellationToken stop);

  std::shared_ptr<IWledClient> client_;
  FailureCallback on_failure_;
  std::optional<int> target_segment_;  // under the writer's lock
};

}  // namespace lumora::wled
