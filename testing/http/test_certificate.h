// A key pair and a self-signed certificate made for one test, for the fakes that speak TLS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::testing {

struct TestCertificate {
  std::string certificate_pem;
  std::string key_pem;
  std::vector<std::uint8_t> certificate_der;

  // A new P-256 key and a certificate for `common_name` signed by itself, valid for a day.
  static TestCertificate SelfSigned(const std::string& common_name);
};

}  // namespace lumora::testing
