/*
 * Serves scripted JSON answers over WebSocket on the loopback address, from a thread of its own.
 * AcceptLoop starts a Run coroutine per connection, which records each text it reads and passes it
 * to Answer; answers go into the session's outbox, and WriteLoop sends them in order. Test threads
 * act on connections by posting work to the I/O thread, and share the script, records and counts
 * with it under one mutex. The wait methods sleep on a condition variable that is notified when
 * those records change.
 */
#include "testing/mcp/fake_mcp_engine.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <deque>

namespace lumora::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using asio::use_awaitable;
using tcp = asio::ip::tcp;

namespace {

// Returns the text as a JSON string literal, quotes and escapes included.
std::string Quoted(std::string_view text) {
  return boost::json::serialize(boost::json::string(text));
}

}  // namespace

// State is split by thread: sessions and their members belong to the I/O thread and need no lock,
// while the fields from script to open_count are guarded by the mutex.
struct FakeMcpEngine::Impl {
  // Kept alive by the coroutines and timers that hold a shared pointer to it; the sessions list
  // holds weak ones.
  struct Session : std::enable_shared_from_this<Session> {
    explicit Session(tcp::socket socket, Impl& owner) : ws(std::move(socket)), impl(owner) {}

    websocket::stream<beast::tcp_stream> ws;
    Impl& impl;
    struct Outgoing {
      std::string text;
      bool fragmented = false;
      bool close = false;  // a close frame of the server's own, after what is queued before it
    };
    std::deque<Outgoing> outbox;
    // True while a WriteLoop runs. A stream allows one write at a time, so Push starts a second
    // loop only after the first has ended.
    bool writing = false;
    bool open = false;
    bool closing = false;
    bool close_pending = false;

    void Enqueue(std::string text, bool fragmented) { Push({std::move(text), fragmented, false}); }
    void Close() {
      if (!open) {
        close_pending = true;  // still in its handshake: closed as soon as that is done
        return;
      }
      // Pushed before closing is set, because Push drops items from then on. Messages queued
      // earlier still go out ahead of the close frame.
      Push({{}, false, true});
      closing = true;
    }
    void Push(Outgoing item) {
      if (!open || closing) return;
      outbox.push_back(std::move(item));
      if (writing) return;
      writing = true;
      asio::co_spawn(ws.get_executor(), WriteLoop(shared_from_this()), asio::detached);
    }

    static asio::awaitable<void> WriteLoop(std::shared_ptr<Session> self) {
      while (!self->outbox.empty() && self->open) {
        // Moved out of the queue first, so the buffer stays valid through the awaits while Push
        // may add items.
        auto [text, fragmented, close] = std::move(self->outbox.front());
        self->outbox.pop_front();
        boost::system::error_code error;
        if (close) {
          co_await self->ws.async_close(websocket::close_code::going_away,
                                        asio::redirect_error(use_awaitable, error));
          break;
        }
        self->ws.text(true);
        // Ten bytes go out as frames of 3, 3 and 4, the last taking the remainder. Texts of one or
        // two bytes are sent whole, as a third of them would be empty.
        if (fragmented && text.size() > 2) {
          const std::size_t third = text.size() / 3;
          co_await self->ws.async_write_some(false, asio::buffer(text.data(), third),
                                             asio::redirect_error(use_awaitable, error));
          if (!error) {
            co_await self->ws.async_write_some(false, asio::buffer(text.data() + third, third),
                                               asio::redirect_error(use_awaitable, error));
          }
          if (!error) {
            co_await self->ws.async_write_some(
                true, asio::buffer(text.data() + 2 * third, text.size() - 2 * third),
                asio::redirect_error(use_awaitable, error));
          }
        } else {
          co_await self->ws.async_write(asio::buffer(text),
                                        asio::redirect_error(use_awaitable, error));
        }
        // Ends this loop and makes Push drop whatever comes later.
        if (error) self->open = false;
      }
      self->writing = false;
    }
  };

  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  std::vector<std::weak_ptr<Session>> sessions;  // I/O thread only

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Script script;
  std::vector<std::string> received;
  std::vector<ClientClose> closes;
  int accepted = 0;
  int open_count = 0;

  // Answer works on a copy, so one request sees one consistent script, and invoke_reply runs
  // without the mutex and may itself call methods that lock it.
  Script CurrentScript() {
    std::lock_guard lock(mutex);
    return script;
  }

  asio::awaitable<void> AcceptLoop() {
    for (;;) {
      boost::system::error_code error;
      tcp::socket socket =
          co_await acceptor.async_accept(asio::redirect_error(use_awaitable, error));
      // Closing the acceptor in Stop ends the loop here.
      if (error) co_return;
      auto session = std::make_shared<Session>(std::move(socket), *this);
      // Listed before the handshake, so that Stop and CloseConnections also reach a connection
      // still in it.
      sessions.push_back(session);
      asio::co_spawn(io, Run(session), asio::detached);
    }
  }

  asio::awaitable<void> Run(std::shared_ptr<Session> session) {
    boost::system::error_code error;
    co_await session->ws.async_accept(asio::redirect_error(use_awaitable, error));
    if (error) co_return;
    session->open = true;
    // Must follow the line that sets open; before it, Close would merely set close_pending again.
    if (session->close_pending) session->Close();
    {
      std::lock_guard lock(mutex);
      ++accepted;
      ++open_count;
    }
    changed.notify_all();
    for (;;) {
      beast::flat_buffer buffer;
      co_await session->ws.async_read(buffer, asio::redirect_error(use_awaitable, error));
      if (error) break;
      std::string text = beast::buffers_to_string(buffer.cdata());
      {
        std::lock_guard lock(mutex);
        // Recorded before parsing, so silent scripts and malformed messages still show up in
        // Received().
        received.push_back(text);
      }
      changed.notify_all();
      Answer(session, text);
    }
    // A delayed answer whose timer fires after this is dropped by Push.
    session->open = false;
    {
      std::lock_guard lock(mutex);
      --open_count;
      // Counts a completed close handshake that the client began. Dropped sockets give another
      // error, and closing marks those the server started.
      if (error == websocket::error::closed && !session->closing) {
        closes.push_back(
            {session->ws.reason().code,
             std::string(session->ws.reason().reason.data(), session->ws.reason().reason.size())});
      }
    }
    changed.notify_all();
  }

  void Answer(const std::shared_ptr<Session>& session, const std::string& text) {
    const Script current = CurrentScript();
    if (current.silent) return;
    boost::system::error_code error;
    const boost::json::value message = boost::json::parse(text, error);
    if (error || !message.is_object()) return;
    const auto& root = message.as_object();
    const auto* event = root.if_contains("event");
    const auto* payload = root.if_contains("payload");
    if (event == nullptr || !event->is_string() || payload == nullptr || !payload->is_object()) {
      return;
    }
    const auto* request_id = payload->as_object().if_contains("requestId");
    if (request_id == nullptr) return;
    // The id is echoed as JSON, so its type survives: 7 stays a number and "7" a string.
    const std::string id_json = boost::json::serialize(*request_id);
    std::string answer;
    if (event->as_string() == "getMcpTools") {
      // tools_json is spliced in as it stands, so it has to be valid JSON for the client to parse
      // the answer.
      answer = R"({"event":"mcpToolList","payload":{"requestId":)" + id_json + R"(,"tools":)" +
               current.tools_json + "}}";
    } else if (event->as_string() == "invokeMcpTool") {
      const auto* tool = payload->as_object().if_contains("toolId");
      if (tool == nullptr) return;
      const std::string tool_id = tool->is_string() ? std::string(tool->as_string()) : "";
      const auto* arguments = payload->as_object().if_contains("arguments");
      const std::string arguments_json = arguments ? boost::json::serialize(*arguments) : "";
      // invoke_reply returns object members without the surrounding braces. By default, tool
      // "lamp" with arguments {"on":true} gives the message: ran lamp {"on":true}.
      const std::string members =
          current.invoke_reply
              ? current.invoke_reply(tool_id, arguments_json)
              : R"("success":true,"message":)" +
                    Quoted("ran " + tool_id + (arguments ? " " + arguments_json : ""));
      answer = current.omit_payload ? R"({"event":"mcpInvokeResult"})"
                                    : R"({"event":"mcpInvokeResult","payload":{"requestId":)" +
                                          id_json + "," + members + "}}";
    } else {
      return;
    }
    const int copies = current.duplicate_answers ? 2 : 1;
    auto delay = current.answer_delay;
    if (const auto* tool = payload->as_object().if_contains("toolId"); tool && tool->is_string()) {
      // A tool's own delay replaces the general one, even with zero, so a fast tool's answer can
      // overtake a slow one's.
      auto it = current.delay_by_tool.find(std::string(tool->as_string()));
      if (it != current.delay_by_tool.end()) delay = it->second;
    }
    if (delay.count() == 0) {
      for (int i = 0; i < copies; ++i) session->Enqueue(answer, current.fragmented);
      return;
    }
    auto timer = std::make_shared<asio::steady_timer>(io, delay);
    // The handler holds the timer itself, since destroying it would cancel the wait. Text, copies
    // and fragmentation are fixed now, so a later SetScript does not alter an answer already
    // waiting.
    timer->async_wait([timer, session, answer, copies, fragmented = current.fragmented](
                          const boost::system::error_code& wait_error) {
      if (wait_error) return;
      for (int i = 0; i < copies; ++i) session->Enqueue(answer, fragmented);
    });
  }

  template <class F>
  void OnIo(F f) {
    asio::post(io, std::move(f));
  }

  template <class Pred>
  bool WaitUntil(Pred done, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex);
    // The predicate runs with the mutex held, so a test's callback must not call Received() or
    // other locking methods, which would deadlock.
    return changed.wait_for(lock, limit, [&] { return done(); });
  }
};

FakeMcpEngine::FakeMcpEngine(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // With port 0 the system picks a free port, read back here.
  port_ = impl_->acceptor.local_endpoint().port();
  // Spawned before the thread starts, so that run() finds work and does not return at once.
  asio::co_spawn(impl_->io, impl_->AcceptLoop(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

FakeMcpEngine::~FakeMcpEngine() {
  Stop();
  // Makes run() return even with work outstanding. The join must come before impl_ is destroyed,
  // as the thread uses it through a raw pointer.
  impl_->io.stop();
  impl_->thread.join();
}

void FakeMcpEngine::SetScript(Script script) {
  std::lock_guard lock(impl_->mutex);
  impl_->script = std::move(script);
}

void FakeMcpEngine::Broadcast(std::string message) {
  impl_->OnIo([impl = impl_.get(), message = std::move(message)] {
    for (auto& weak : impl->sessions) {
      // Sessions that have ended, are closing or are still in their handshake do not get the
      // message.
      if (auto session = weak.lock()) session->Enqueue(message, false);
    }
  });
}

void FakeMcpEngine::SendToolsChanged(const std::string& payload_json) {
  Broadcast(R"({"event":"mcpToolsChanged","payload":)" + payload_json + "}");
}

void FakeMcpEngine::CloseConnections() {
  impl_->OnIo([impl = impl_.get()] {
    for (auto& weak : impl->sessions) {
      if (auto session = weak.lock()) session->Close();
    }
    impl->sessions.clear();
  });
}

// Cuts the sockets without a close frame, unlike CloseConnections. The work is posted, so this may
// return before it is done; the records stay readable, and calling it again does no harm.
void FakeMcpEngine::Stop() {
  impl_->OnIo([impl = impl_.get()] {
    boost::system::error_code ignored;
    impl->acceptor.close(ignored);
    for (auto& weak : impl->sessions) {
      if (auto session = weak.lock()) beast::get_lowest_layer(session->ws).close();
    }
    impl->sessions.clear();
  });
}

std::vector<std::string> FakeMcpEngine::Received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

bool FakeMcpEngine::WaitForReceived(
    const std::function<bool(const std::vector<std::string>&)>& done,
    std::chrono::milliseconds limit) const {
  return impl_->WaitUntil([&] { return done(impl_->received); }, limit);
}

bool FakeMcpEngine::WaitForConnections(int count, std::chrono::milliseconds limit) const {
  // Counts handshakes over the engine's lifetime, so a client that connects, drops and reconnects
  // satisfies a count of 2.
  return impl_->WaitUntil([&] { return impl_->accepted >= count; }, limit);
}

int FakeMcpEngine::OpenConnections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open_count;
}

std::vector<FakeMcpEngine::ClientClose> FakeMcpEngine::ClientCloses() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->closes;
}

bool FakeMcpEngine::WaitForClientClose(std::chrono::milliseconds limit) const {
  // Returns at once if a client close was recorded earlier.
  return impl_->WaitUntil([&] { return !impl_->closes.empty(); }, limit);
}

}  // namespace lumora::testing
