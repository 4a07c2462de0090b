#include "engine/net/discovery/app_fed_discovery.h"

#include <algorithm>

namespace lumora::net {
namespace {

std::optional<boost::asio::ip::address> AddressOf(std::string_view host) {
  boost::system::error_code ec;
  const boost::asio::ip::address address = boost::asio::ip::make_address(std::string(host), ec);
  if (ec) return std::nullopt;
  return address;
}

}  // namespace

void AppBrowsePass::Begin() {
  std::lock_guard lock(mu_);
  building_.clear();
}

void AppBrowsePass::Add(std::string_view name, std::string_view host, int port) {
  const std::optional<boost::asio::ip::address> address = AddressOf(host);
  if (!address) return;
  std::lock_guard lock(mu_);
  if (std::any_of(building_.begin(), building_.end(),
                  [&](const AppSighting& s) { return s.Address == *address; })) {
    return;
  }
  building_.push_back(
      AppSighting{.Name = std::string(name), .Address = *address, .Port = port, .Txt = {}});
}

void AppBrowsePass::AddTxt(std::string_view host, std::string_view txt) {
  const std::optional<boost::asio::ip::address> address = AddressOf(host);
  if (!address) return;
  std::lock_guard lock(mu_);
  const auto it = std::find_if(building_.begin(), building_.end(),
                               [&](const AppSighting& s) { return s.Address == *address; });
  if (it != building_.end()) it->Txt.emplace_back(txt);
}

std::vector<AppSighting> AppBrowsePass::End() const {
  std::lock_guard lock(mu_);
  return building_;
}

}  // namespace lumora::net
