/*
 * Builds the connection around its writer and passes each lamp status on to the trace, the writer
 * and the subscribers.
 */
#include "engine/lights/amaran/amaran_writer_connection.h"

#include <fmt/format.h>

#include <utility>

#include "engine/core/log/trace.h"

namespace lumora::amaran {

// The light_id argument is moved from early on, so the writer is built from the light_id_ member,
// which the header has to declare before writer_.
AmaranWriterConnection::AmaranWriterConnection(AmaranLightWriter::CurrentClient client,
                                               std::uint16_t unicast, std::string light_id,
                                               std::shared_ptr<core::LightLinkActivity> activity,
                                               core::IClock& clock, core::Executor executor)
    : unicast_(unicast),
      light_id_(std::move(light_id)),
      activity_(core::LightLinkActivity::SharedOrPrivate(std::move(activity), clock)),
      writer_(std::make_unique<AmaranLightWriter>(std::move(client), unicast_, light_id_, clock,
                                                  std::move(executor))) {}

void AmaranWriterConnection::Readback(const std::shared_ptr<AmaranProxyClient>& client,
                                      const TelinkStatus& status) {
  const std::string text = status.ToString();
  bool log_it = false;
  {
    // The lock covers just the comparison, so tracing and the event's handlers run without it. Two
    // equal statuses in a row give one trace line but two events.
    std::lock_guard lock(mu_);
    if (last_readback_ != text) {
      last_readback_ = text;
      log_it = true;
    }
  }
  if (log_it) {
    core::Trace::WriteLine(
        fmt::format("[amaran {}] readback from 0x{:04X}: {}", light_id_, unicast_, text));
  }
  writer_->ObservePower(client, status.On);
  state_received_.Raise(status);
}

}  // namespace lumora::amaran
