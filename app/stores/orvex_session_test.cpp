// The backend session's facts from fixture files in place of os-release and DMI, and its one
// configuration and check-in per launch, against the stub engine.
#include "app/stores/orvex_session.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "testing/app_engine/stub_telemetry.h"

using namespace lumora::app;
using lumora::testing::StubTelemetry;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

}  // namespace

class OrvexSessionTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    stub_ = std::make_unique<StubTelemetry>(lib_->library());
  }
  void init() {
    stub_->reset();
    dir_ = std::make_unique<QTemporaryDir>();
  }

  void osVersionFromOsRelease_data() {
    QTest::addColumn<QByteArray>("osRelease");
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("version");
    QTest::newRow("debian") << QByteArray(
                                   "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                   "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n")
                            << "6.1.0-18-amd64"
                            << "Debian GNU/Linux 12; kernel 6.1.0-18-amd64";
    QTest::newRow("unquoted, comments, blank lines")
        << QByteArray("# a comment\n\nNAME=Fedora\nVERSION_ID=40\n") << "6.8.5"
        << "Fedora 40; kernel 6.8.5";
    QTest::newRow("single quotes keep backslashes")
        << QByteArray("NAME='A\\B'\nVERSION_ID='1'\n") << "6.1"
        << "A\\B 1; kernel 6.1";
    QTest::newRow("escaped quote in double quotes")
        << QByteArray("NAME=\"Say \\\"hi\\\"\"\n") << "6.1"
        << "Say \"hi\"; kernel 6.1";
    QTest::newRow("rolling release without VERSION_ID")
        << QByteArray("NAME=\"Arch Linux\"\nBUILD_ID=rolling\n") << "6.9.1-arch1"
        << "Arch Linux; kernel 6.9.1-arch1";
    QTest::newRow("no file: NAME defaults to Linux") << QByteArray() << "6.1"
                                                     << "Linux; kernel 6.1";
    QTest::newRow("a key that only ends in NAME is not NAME")
        << QByteArray("CODENAME=x\nNAME=Real\n") << ""
        << "Real";
    QTest::newRow("later assignment wins") << QByteArray("NAME=One\nNAME=Two\n") << "5.10"
                                           << "Two; kernel 5.10";
  }
  void osVersionFromOsRelease() {
    QFETCH(QByteArray, osRelease);
    QFETCH(QString, kernel);
    QFETCH(QString, version);
    QCOMPARE(OrvexSession::osVersion(osRelease, kernel), version);
  }

  void deviceModelWithVendor_data() {
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("model");
    QTest::newRow("vendor in front") << "LENOVO\n"
                                     << "20XWCTO1WW\n"
                                     << "LENOVO 20XWCTO1WW";
    QTest::newRow("product already names it") << "Dell Inc.\n"
                                              << "Dell Inc. XPS 13 9310\n"
                                              << "Dell Inc. XPS 13 9310";
    QTest::newRow("product names it in other case") << "ASUS"
                                                    << "asus ROG"
                                                    << "asus ROG";
    QTest::newRow("no vendor") << ""
                               << "Framework Laptop 13"
                               << "Framework Laptop 13";
    QTest::newRow("no product") << "LENOVO"
                                << ""
                                << "unknown";
    QTest::newRow("blank product") << "LENOVO"
                                   << " \n"
                                   << "unknown";
  }
  void deviceModelWithVendor() {
    QFETCH(QString, vendor);
    QFETCH(QString, product);
    QFETCH(QString, model);
    QCOMPARE(OrvexSession::deviceModel(vendor, product), model);
  }

  void architectureNames_data() {
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("arch");
    QTest::newRow("x86_64") << "x86_64"
                            << "X64";
    QTest::newRow("aarch64") << "aarch64"
                             << "Arm64";
    QTest::newRow("arm64") << "arm64"
                           << "Arm64";
    QTest::newRow("other unchanged") << "riscv64"
                                     << "riscv64";
    QTest::newRow("empty") << ""
                           << "";
  }
  void architectureNames() {
    QFETCH(QString, machine);
    QFETCH(QString, arch);
    QCOMPARE(OrvexSession::architecture(machine), arch);
  }

  void languageCodes_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("language");
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "de";
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "en";
    QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "pt";
    QTest::newRow("C locale has none") << QLocale::c() << "en";
  }
  void languageCodes() {
    QFETCH(QLocale, locale);
    QFETCH(QString, language);
    QCOMPARE(OrvexSession::language(locale), language);
  }

  void factsFromFixtureFiles() {
    writeFile(dir_->filePath("os-release"), "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    writeFile(dir_->filePath("usr-os-release"), "NAME=\"Should not be read\"\n");
    writeFile(dir_->filePath("product_name"), "ThinkPad X1\n");
    writeFile(dir_->filePath("sys_vendor"), "LENOVO\n");
    const OrvexFacts facts = OrvexSession(sources()).gather();
    QCOMPARE(facts, (OrvexFacts{3, "fr", "Debian GNU/Linux 12; kernel 6.1.0-test",
                                "LENOVO ThinkPad X1", "LENOVO ThinkPad X1", "Arm64"}));
  }

  void unreadableFilesGiveTheFallbacks() {
    // No os-release at either path (the second is read when the first is missing), no DMI.
    writeFile(dir_->filePath("usr-os-release"), "NAME=Fallback\nVERSION_ID=3\n");
    OrvexFacts facts = OrvexSession(sources()).gather();
    QCOMPARE(facts.osVersion, QString("Fallback 3; kernel 6.1.0-test"));
    QCOMPARE(facts.deviceModel, QString("unknown"));
    QCOMPARE(facts.deviceModelId, QString("unknown"));
    QFile::remove(dir_->filePath("usr-os-release"));
    QCOMPARE(OrvexSession(sources()).gather().osVersion, QString("Linux; kernel 6.1.0-test"));
  }

  void startConfiguresOnceAndChecksInOnlyAfterOnboarding_data() {
    QTest::addColumn<QString>("onboarded");  // the stub's lm_setting_get_bool answer
    QTest::addColumn<int>("checkins");
    QTest::newRow("onboarding not finished") << "0" << 0;
    QTest::newRow("onboarding finished") << "1" << 1;
  }
  void startConfiguresOnceAndChecksInOnlyAfterOnboarding() {
    QFETCH(QString, onboarded);
    QFETCH(int, checkins);
    stub_->answer("lm_setting_get_bool", onboarded.toUtf8().constData());
    writeFile(dir_->filePath("product_name"), "First\n");
    int kernelReads = 0;
    OrvexSession::Sources s = sources();
    s.kernelRelease = [&kernelReads] {
      ++kernelReads;
      return QStringLiteral("6.1.0-test");
    };
    OrvexSession session(s);
    session.start(*lib_);
    // A second start in the same launch gathers nothing and tells the engine nothing.
    writeFile(dir_->filePath("product_name"), "Second\n");
    session.start(*lib_);
    QCOMPARE(kernelReads, 1);
    QCOMPARE(stub_->count("lm_orvex_configure"), 1);
    QCOMPARE(stub_->args("lm_orvex_configure")->at(3), QString("First"));
    QCOMPARE(stub_->count("lm_orvex_checkin"), checkins);
    if (checkins > 0) QCOMPARE(*stub_->args("lm_orvex_checkin"), QStringList{"0"});
  }

  void withoutAnEngineThereIsNoCheckIn() {
    NativeLib none({"/nonexistent/libLumora.Native.so"});
    OrvexSession session(sources());
    session.start(none);  // does nothing and does not fail
    QCOMPARE(stub_->count("lm_orvex_configure"), 0);
    QCOMPARE(stub_->count("lm_orvex_checkin"), 0);
  }

 private:
  OrvexSession::Sources sources() const {
    OrvexSession::Sources s;
    s.osReleasePaths = {dir_->filePath("os-release"), dir_->filePath("usr-os-release")};
    s.productNamePath = dir_->filePath("product_name");
    s.vendorPath = dir_->filePath("sys_vendor");
    s.kernelRelease = [] { return QStringLiteral("6.1.0-test"); };
    s.machine = [] { return QStringLiteral("aarch64"); };
    s.locale = [] { return QLocale(QLocale::French, QLocale::Canada); };
    return s;
  }

  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<StubTelemetry> stub_;
  std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(OrvexSessionTest)
#include "orvex_session_test.moc"
