#include "engine/scenes/links/kivo_scene_source.h"

#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>
#include <filesystem>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/log/app_log.h"

namespace lumora::scenes::links {
namespace {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;

constexpr std::string_view kCategory = "scene-links";
constexpr auto kCloseDrain = std::chrono::seconds(1);

std::optional<std::string> Text(const boost::json::object& o, std::string_view name) {
  const auto* v = o.if_contains(name);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw KivoMessageError(fmt::format("\"{}\" is not text", name));
  return std::string(v->as_string());
}

void CloseQuietly(Socket& socket) {
  boost::system::error_code ec;
  socket.close(ec);
}

// Reads exactly the buffer; false when the stream ended or the read failed.
asio::awaitable<bool> ReadExact(Socket& socket, char* data, std::size_t size) {
  if (size == 0) co_return true;
  const auto result = co_await asio::async_read(socket, asio::buffer(data, size),
                                                asio::as_tuple(asio::use_awaitable));
  co_return !std::get<0>(result);
}

// Shuts the sending side, drains what the studio still sends for at most a second, then closes.
asio::awaitable<void> CloseGracefully(std::shared_ptr<Socket> socket, core::IClock& clock) {
  boost::system::error_code ec;
  socket->shutdown(Socket::shutdown_send, ec);
  if (socket->is_open()) {
    const auto executor = socket->get_executor();
    auto timer = clock.Schedule(clock.Now() + kCloseDrain, [socket, executor] {
      asio::post(executor, [socket] { CloseQuietly(*socket); });
    });
    std::vector<char> sink(64 * 1024);
    for (;;) {
      const auto r =
          co_await socket->async_read_some(asio::buffer(sink), asio::as_tuple(asio::use_awaitable));
      if (std::get<0>(r)) break;
    }
    timer.Cancel();
  }
  CloseQuietly(*socket);
}

}  // namespace

std::vector<char> FrameBufferPool::Rent(std::size_t size) {
  std::lock_guard lock(mu_);
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->capacity() >= size) {
      auto buffer = std::move(*it);
      free_.erase(it);
      buffer.resize(size);
      return buffer;
    }
  }
  ++allocations_;
  return std::vector<char>(size);
}

void FrameBufferPool::Return(std::vector<char> buffer) {
  std::lock_guard lock(mu_);
  if (free_.size() < 8) free_.push_back(std::move(buffer));
}

std::uint64_t FrameBufferPool::Allocations() const {
  std::lock_guard lock(mu_);
  return allocations_;
}

std::string KivoSceneSource::DefaultSocketPath() {
  return fmt::format("/tmp/kivo-studio-{}.sock", ::geteuid());
}

std::string KivoSceneSource::Frame(std::uint8_t type, std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string frame;
  frame.reserve(5 + payload.size());
  frame += static_cast<char>(type);
  for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xFF);
  frame += payload;
  return frame;
}

const std::string& KivoSceneSource::Greeting() {
  static const std::string greeting = Frame(1, R"({"type":"hello","protocolVersion":1})");
  return greeting;
}

void KivoSceneSource::Dispatch(std::string_view payload, ISceneSourceListener& listener) {
  boost::json::value root;
  try {
    root = json::Parse(payload);
  } catch (const json::JsonError& e) {
    throw KivoMessageError(e.what());
  }
  if (!root.is_object()) return;
  const auto& message = root.as_object();
  if (!message.contains("type")) return;
  const auto type = Text(message, "type");
  if (!type) return;
  if (*type == "state") {
    const auto* state = message.if_contains("state");
    if (state == nullptr) return;
    if (!state->is_object()) throw KivoMessageError("\"state\" is not an object");
    const auto* scene = state->as_object().if_contains("scene");
    if (scene == nullptr || !scene->is_object()) return;
    const auto id = Text(scene->as_object(), "id");
    if (id && !id->empty()) listener.Current(*id, false);
  } else if (*type == "enumerate") {
    const auto* scenes = message.if_contains("scenes");
    if (scenes == nullptr || !scenes->is_array()) return;
    std::vector<ExternalScene> list;
    for (const auto& element : scenes->as_array()) {
      if (!element.is_object()) throw KivoMessageError("a scene is not an object");
      const auto id = Text(element.as_object(), "id");
      if (!id || id->empty()) continue;
      auto name = Text(element.as_object(), "name");
      list.push_back({*id, name && !name->empty() ? *name : *id});
    }
    listener.Catalogue(list);
  }
}

KivoSceneSource::KivoSceneSource(core::Executor executor, core::IClock& clock,
                                 std::string socket_path, std::shared_ptr<FrameBufferPool> pool)
    : executor_(std::move(executor)),
      clock_(clock),
      socket_path_(std::move(socket_path)),
      pool_(std::move(pool)) {}

core::Task<SceneLinkStatus> KivoSceneSource::RunAsync(ISceneSourceListener& listener,
                                                      core::CancellationToken stop) {
  co_return co_await core::Spawn(asio::make_strand(executor_), RunOnStrand(listener, stop),
                                 asio::use_awaitable);
}

core::Task<SceneLinkStatus> KivoSceneSource::RunOnStrand(ISceneSourceListener& listener,
                                                         core::CancellationToken stop) {
  std::error_code exists_error;
  if (!std::filesystem::exists(socket_path_, exists_error)) co_return SceneLinkStatus::NotRunning;
  stop.ThrowIfCancellationRequested();
  const auto executor = co_await asio::this_coro::executor;
  auto socket = std::make_shared<Socket>(executor);
  auto registration = stop.Register(
      [socket, executor] { asio::post(executor, [socket] { CloseQuietly(*socket); }); });
  const auto connected = co_await socket->async_connect(
      asio::local::stream_protocol::endpoint(socket_path_), asio::as_tuple(asio::use_awaitable));
  if (std::get<0>(connected)) {
    CloseQuietly(*socket);
    stop.ThrowIfCancellationRequested();
    co_return SceneLinkStatus::NotRunning;
  }
  // Only the studio of the engine's own user may steer its lights.
  ucred peer{};
  socklen_t length = sizeof(peer);
  if (::getsockopt(socket->native_handle(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
      peer.uid != ::geteuid()) {
    CloseQuietly(*socket);
    co_return SceneLinkStatus::NotRunning;
  }

  std::exception_ptr pass_on;
  try {
    const auto written = co_await asio::async_write(*socket, asio::buffer(Greeting()),
                                                    asio::as_tuple(asio::use_awaitable));
    if (std::get<0>(written)) throw boost::system::system_error(std::get<0>(written));
    for (;;) {
      unsigned char header[5];
      if (!co_await ReadExact(*socket, reinterpret_cast<char*>(header), sizeof(header))) break;
      const auto length32 = static_cast<std::int32_t>(
          (std::uint32_t{header[1]} << 24) | (std::uint32_t{header[2]} << 16) |
          (std::uint32_t{header[3]} << 8) | std::uint32_t{header[4]});
      if (length32 < 0 || length32 > kMaxPayload) {
        core::AppLog::Warning(kCategory, fmt::format("Kivo frame of {} bytes is out of range; "
                                                     "disconnecting",
                                                     length32));
        break;
      }
      auto buffer = pool_->Rent(static_cast<std::size_t>(length32));
      const bool filled = co_await ReadExact(*socket, buffer.data(), buffer.size());
      std::exception_ptr failed;
      if (filled && header[0] == 1) {
        try {
          Dispatch(std::string_view(buffer.data(), buffer.size()), listener);
        } catch (...) {
          failed = std::current_exception();
        }
      }
      pool_->Return(std::move(buffer));
      if (failed) std::rethrow_exception(failed);
      if (!filled) break;
    }
  } catch (const boost::system::system_error& e) {
    if (!stop.IsCancellationRequested())
      core::AppLog::Warning(kCategory, fmt::format("Kivo connection ended: {}", e.what()));
  } catch (const KivoMessageError& e) {
    core::AppLog::Warning(kCategory, fmt::format("Kivo connection ended: {}", e.what()));
  } catch (...) {
    pass_on = std::current_exception();
  }
  registration.Reset();
  co_await CloseGracefully(socket, clock_);
  if (pass_on) std::rethrow_exception(pass_on);
  stop.ThrowIfCancellationRequested();
  co_return SceneLinkStatus::NotRunning;
}

}  // namespace lumora::scenes::links
