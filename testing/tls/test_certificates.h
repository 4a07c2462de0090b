// Certificates made for one test run: a test authority and the leaves it signs for chosen host
// names and addresses, plus self-signed and expired ones. Everything is PEM text; nothing is read
// from or written to disk.
#pragma once

#include <string>
#include <vector>

namespace lumora::testing {

struct TestKeyPair {
  std::string certificate_pem;
  std::string private_key_pem;
};

class TestCertificateAuthority {
 public:
  // A new authority with its own P-256 key, named `name`.
  explicit TestCertificateAuthority(std::string name = "Lumora Test CA");
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::string& CertificatePem() const { return certificate_pem_; }

  // A server leaf signed by this authority. Names that parse as IP addresses become IP
  // subject-alternative names, the others DNS names. `expired` dates it entirely in the past.
  TestKeyPair IssueLeaf(const std::vector<std::string>& names, bool expired = false) const;

  // A certificate signed by its own key for the names: trusted by nobody.
  static TestKeyPair SelfSigned(const std::vector<std::string>& names);

 private:
  struct Key;
  Key* key_;
  std::string name_;
  std::string certificate_pem_;
};

}  // namespace lumora::testing
