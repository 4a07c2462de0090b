// Razer Key Light Chroma lights advertise the WLED web service too: this one test tells them from
// WLED devices, so WLED discovery drops what it claims and Razer discovery keeps it.
#pragma once

#include <span>
#include <string>

namespace lumora::net {

struct WledService {
  static constexpr int kRazerPort = 10003;
  static constexpr char kRazerVendorMark[] = "VID_1532";

  // True for the Razer port, or when a TXT string holds the Razer vendor mark in any letter case.
  static bool IsRazer(std::span<const std::string> txt, int port);
};

}  // namespace lumora::net
