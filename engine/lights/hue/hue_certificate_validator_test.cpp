/*
 * Checks the validator against certificates made on the spot by a test authority, then checks the
 * embedded roots against their written record. The first test runs Check over a table of
 * certificate, expected id and pin; the second goes through the callback that For returns. The
 * last reads the sources document from the directory in LUMORA_HUE_ROOTS_DIR, so it needs that
 * file at run time.
 */
#include "engine/lights/hue/hue_certificate_validator.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "testing/tls/test_certificates.h"

namespace lumora::hue {
namespace {

using testing::TestCertificateAuthority;

// Converts PEM to DER with OpenSSL directly instead of the validator's ParsePem. The text must
// hold a certificate, as the parse result is used straight away.
Der DerOf(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  const int size = i2d_X509(x, nullptr);
  Der out(static_cast<std::size_t>(size));
  unsigned char* cursor = out.data();
  i2d_X509(x, &cursor);
  X509_free(x);
  return out;
}

constexpr char kBridge[] = "001788fffe123456";
constexpr char kOther[] = "001788fffe654321";

TEST(HueCertificateValidatorTest, VerdictsOverCertificatesTheTestMakes) {
  TestCertificateAuthority ca("Test Hue Root");
  const auto roots = HueRootCollection::FromPem({ca.CertificatePem()});
  // The name is written with colons and capitals while the table expects kBridge, so Trusted here
  // also proves that ids are normalised before they are compared.
  const Der leaf = DerOf(ca.IssueLeaf({"00:17:88:FF:FE:12:34:56"}).certificate_pem);
  const Der other = DerOf(ca.IssueLeaf({kOther}).certificate_pem);
  const Der unnamed = DerOf(ca.IssueLeaf({"bridge.local"}).certificate_pem);
  const Der expired = DerOf(ca.IssueLeaf({kBridge}, true).certificate_pem);
  const Der self = DerOf(TestCertificateAuthority::SelfSigned({kBridge}).certificate_pem);
  const Der self_unnamed = DerOf(TestCertificateAuthority::SelfSigned({"bridge"}).certificate_pem);
  // A second authority whose root is not in the collection, so its leaf carries the right bridge
  // name but has no path to a given root.
  TestCertificateAuthority stranger("Not Hue");
  const Der foreign = DerOf(stranger.IssueLeaf({kBridge}).certificate_pem);
  std::string self_pin = HueCertificateValidator::Thumbprint(self);
  std::string lower_pin = self_pin;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values.
  for (char& c : lower_pin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Serves two cases: the correct pin for the certificate that names no bridge, and a wrong pin
  // for the one that does.
  const std::string unnamed_pin = HueCertificateValidator::Thumbprint(self_unnamed);

  using V = HueCertificateVerdict;
  struct Case {
    const char* name;
    // Refers to the locals above, which therefore have to outlive the table.
    const Der& certificate;
    std::optional<std::string> expected;
    std::optional<std::string> pin;
    V verdict;
  };
  const Case cases[] = {
      {"test root, upper case with colons", leaf, kBridge, std::nullopt, V::Trusted},
      {"test root, no expected id", unnamed, std::nullopt, std::nullopt, V::Trusted},
      {"test root, another bridge's id", other, kBridge, std::nullopt, V::Rejected},
      {"test root, names no bridge", unnamed, kBridge, std::nullopt, V::Rejected},
      {"expired under the root", expired, kBridge, std::nullopt, V::Rejected},
      {"self-issued with its pin", self, kBridge, self_pin, V::Pinned},
      {"self-issued, lower-case pin", self, kBridge, lower_pin, V::Pinned},
      {"self-issued without a pin", self, kBridge, std::nullopt, V::Unpinned},
      {"self-issued, another pin", self, kBridge, unnamed_pin, V::Rejected},
      {"self-issued naming no bridge, pinned", self_unnamed, std::nullopt, unnamed_pin,
       V::Rejected},
      {"another authority", foreign, kBridge, std::nullopt, V::Rejected},
      {"another authority, no expected id", foreign, std::nullopt, std::nullopt, V::Rejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No extra certificates are passed: the leaves come directly from the authority whose root is
    // in the collection.
    EXPECT_EQ(HueCertificateValidator::Check(c.certificate, nullptr, c.expected, c.pin, *roots),
              c.verdict);
  }
  // Three bytes that are no certificate must give a verdict, not a crash or an exception.
  EXPECT_EQ(
      HueCertificateValidator::Check(Der{1, 2, 3}, nullptr, std::nullopt, std::nullopt, *roots),
      V::Rejected);
}

TEST(HueCertificateValidatorTest, TheClientCheckAcceptsTrustedAndPinnedOnly) {
  const Der self = DerOf(TestCertificateAuthority::SelfSigned({kBridge}).certificate_pem);
  const std::string pin = HueCertificateValidator::Thumbprint(self);
  http::PeerCertificates peer;
  peer.chain.push_back(self);
  peer.trusted = true;  // the trust store's opinion counts for nothing
  EXPECT_TRUE(HueCertificateValidator::For(kBridge, pin)(peer));
  // Without a pin the verdict is Unpinned, which the client check turns into a refusal.
  EXPECT_FALSE(HueCertificateValidator::For(kBridge, std::nullopt)(peer));
  // The pin matches, but the id comparison comes first and refuses.
  EXPECT_FALSE(HueCertificateValidator::For(kOther, pin)(peer));
  // A peer that presented nothing is refused before its first certificate is looked at.
  EXPECT_FALSE(HueCertificateValidator::For(kBridge, pin)(http::PeerCertificates{}));
}

// The roots compiled in are the published ones, byte for byte.
TEST(HueCertificateValidatorTest, EmbeddedRootsMatchTheirSources) {
  // If the file can't be opened the text stays empty and the ASSERT on the search below fails.
  std::ifstream sources(std::string(LUMORA_HUE_ROOTS_DIR) + "/SOURCES.md");
  std::stringstream text;
  text << sources.rdbuf();
  const std::string md = text.str();
  for (const char* name : {"root-bridge", "hue-root-ca-01"}) {
    SCOPED_TRACE(name);
    // The lazy [\s\S]*? runs across line breaks and stops at the first digest after the heading,
    // so each root is matched with its own entry.
    const std::regex section(std::string("## ") + name +
                             R"(\.pem[\s\S]*?SHA-256 \(DER\): `([0-9A-F:]+)`)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(md, m, section));
    std::string expected = m[1];
    // The document separates the bytes with colons and Thumbprint doesn't: AB:CD has to become
    // ABCD.
    expected.erase(std::remove(expected.begin(), expected.end(), ':'), expected.end());
    const std::string pem(HueCertificateValidator::EmbeddedPem(name));
    EXPECT_EQ(HueCertificateValidator::Thumbprint(DerOf(pem)), expected);
  }
  // The thumbprint covers only the decoded DER; the sizes also catch changes to the PEM text
  // around it, such as different line endings.
  EXPECT_EQ(HueCertificateValidator::EmbeddedPem("root-bridge").size(), 822u);
  EXPECT_EQ(HueCertificateValidator::EmbeddedPem("hue-root-ca-01").size(), 684u);
  EXPECT_EQ(HueCertificateValidator::LoadRoots().Size(), 2u);
}

}  // namespace
}  // namespace lumora::hue
