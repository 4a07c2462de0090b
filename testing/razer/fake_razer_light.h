// A fake Razer Key Light Chroma on 127.0.34.x:10003 that speaks the control protocol
// (FakeRazerDevice's answers and switches) from its own thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "testing/razer/fake_razer_device.h"

namespace lumora::testing {

class FakeRazerLight final : public FakeRazerDevice {
 public:
  explicit FakeRazerLight(Options options);
  ~FakeRazerLight() override;

 private:
  struct Conn;
  void Accept();
  void Serve(std::shared_ptr<Conn> conn);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
  std::mutex conns_mu_;
  std::vector<std::weak_ptr<Conn>> conns_;
};

}  // namespace lumora::testing
