// The HTTP client factory of a maker's factory test whose lights speak no HTTP: a client asked for
// is a wiring fault, and fails the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "engine/net/http/http_client_factory.h"

namespace lumora::testing {

class NoHttpFactory final : public http::IHttpClientFactory {
 public:
  // The maker as the failure names it ("Godox").
  explicit NoHttpFactory(std::string maker) : maker_(std::move(maker)) {}

  std::shared_ptr<http::IHttpClient> Make(http::HttpClientOptions) override {
    ADD_FAILURE() << "the " << maker_ << " maker asked for an HTTP client";
    return nullptr;
  }

 private:
  const std::string maker_;
};

}  // namespace lumora::testing
