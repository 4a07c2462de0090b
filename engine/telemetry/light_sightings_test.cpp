/*
 * Drives a LightSightings object with hand-made reports and checks what it stores, what it
 * announces and what leaves through the client. Reports go in through Report or Add, subscribers
 * count the Seen and Failed notices, and Flush blocks on FlushAsync until a batch has been offered
 * to RecordingClient. The fixture shares one settings store between the object and the test, which
 * is how consent and the remembered fingerprints are set up before a run and read back after it.
 * Settings that the object is meant to start with are therefore written before Make.
 */
#include "engine/telemetry/light_sightings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "testing/in_memory_settings.h"
#include "testing/trace_recorder.h"

namespace lumora::telemetry {
namespace {

using core::LightBrand;
using core::SightingKind;
using core::SightingStage;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// A named type of its own, so that ErrorName has something to tell apart from the plain
// runtime_error used beside it.
struct OddFailure : std::runtime_error {
  OddFailure() : std::runtime_error("odd") {}
};

// A payload whose JSON is exactly `bytes` long.
class SizedPayload final : public core::SightingPayload {
 public:
  // Needs at least 21 bytes: Write subtracts the frame from an unsigned size, and a smaller number
  // would wrap round to a huge blob. For 4096 the blob is 4075 letters, none of which needs
  // escaping, so the length stays exact.
  explicit SizedPayload(std::size_t bytes) : bytes_(bytes) {}
  void Write(json::JsonWriter& w) const override {
    // {"format":"t","x":"…"} is 21 bytes around the blob.
    w.BeginObject().Key("format").String("t").Key("x").String(std::string(bytes_ - 21, 'y'));
    w.EndObject();
  }

 private:
  std::size_t bytes_;
};

// Honours the still-wanted check and answers every started event with `status`.
class RecordingClient final : public IOrvexService {
 public:
  // With a check given, the event counts as started only if the check calls `start` before it
  // returns; otherwise the answer is empty and no body is recorded. Without a check it starts at
  // once. The body is stored whatever `status` says, so a refused batch also shows up in Bodies().
  core::Task<MaybeResponse> SendAppEventBody(AppEventBody event, StillWanted wanted) override {
    bool started = false;
    const StartRequest start = [&] { started = true; };
    if (wanted) {
      wanted(start);
    } else {
      start();
    }
    if (!started) return Answer(std::nullopt);
    std::lock_guard lock(mu_);
    bodies_.push_back(event.envelope_json({}));
    return Answer(OrvexRequestResponse{status, "{}"});
  }
  std::vector<std::string> Bodies() const {
    std::lock_guard lock(mu_);
    return bodies_;
  }
  // Not guarded by the lock, so a test changes it only between flushes, when the blocking Flush
  // has already returned.
  int status = 200;

 private:
  static core::Task<MaybeResponse> Answer(MaybeResponse r) { co_return r; }
  mutable std::mutex mu_;
  std::vector<std::string> bodies_;
};

class LightSightingsTest : public ::testing::Test {
 protected:
  // Consent is on by default here; a test about missing consent turns it off before Make.
  LightSightingsTest() { settings_->Set("Privacy_Analytics", true); }

  std::shared_ptr<LightSightings> Make() {
    // The client is looked up through the fixture whenever the object asks for it, not handed over
    // once, so the fixture must outlive the object.
    return std::make_shared<LightSightings>(settings_, [this] { return client_; });
  }
  // True when a batch was sent and accepted; false when there was nothing to send or the service
  // refused it.
  bool Flush(const std::shared_ptr<LightSightings>& s) {
    return core::BlockOn(runtime_.GetExecutor(), s->FlushAsync());
  }
  // The number goes into the model, so different numbers give different sightings while the same
  // number and kind give a repeat.
  static void AddNumbered(LightSightings& s, int i, SightingKind kind = SightingKind::Unsupported) {
    s.Report(LightBrand::Wled, kind, "Model " + std::to_string(i), SightingStage::Discovery,
             nullptr, nullptr);
  }
  // Counts sightings in a body by their "brand" key, which is written once per sighting. The
  // quotes are part of the search text, so a bare word brand inside a model would not count.
  static int Count(const std::string& body) {
    int n = 0;
    for (std::size_t at = body.find("\"brand\""); at != std::string::npos;
         at = body.find("\"brand\"", at + 1)) {
      ++n;
    }
    return n;
  }

  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<RecordingClient> client_ = std::make_shared<RecordingClient>();
  core::Runtime runtime_{1, 1};
};

TEST_F(LightSightingsTest, TheFingerprintOfTheExample) {
  // The expected value is fixed because fingerprints are kept in the settings between runs: a
  // change to the formula would make stored ones stop matching, and sightings already sent would
  // go out again.
  EXPECT_EQ(LightSightings::Fingerprint(LightBrand::Hue, SightingKind::Failed, std::nullopt,
                                        SightingStage::Connect, std::nullopt, ""),
            "4D27BAA3AA878F30");
  // The name comes without its namespace: neither the anonymous one here nor std below is part of
  // it. A null pointer gives no name at all.
  EXPECT_EQ(LightSightings::ErrorName(std::make_exception_ptr(OddFailure())), "OddFailure");
  EXPECT_EQ(LightSightings::ErrorName(std::make_exception_ptr(std::runtime_error("x"))),
            "runtime_error");
  EXPECT_EQ(LightSightings::ErrorName(nullptr), std::nullopt);
}

TEST_F(LightSightingsTest, WhatIsKeptOfAReport) {
  auto s = Make();
  int seen = 0;
  int failed = 0;
  auto a = s->Seen().Subscribe([&](const LightSighting&) { ++seen; });
  auto b = s->Failed().Subscribe(
      [&](LightBrand, const std::optional<std::string>&, SightingStage) { ++failed; });
  // Mock and Group are ignored completely: even as failures they raise neither notice.
  s->Report(LightBrand::Mock, SightingKind::Failed, "m", SightingStage::Write, nullptr, nullptr);
  s->Report(LightBrand::Group, SightingKind::Failed, "m", SightingStage::Write, nullptr, nullptr);
  EXPECT_EQ(seen + failed, 0);
  s->Report(LightBrand::HomeAssistant, SightingKind::Limited, "Hue go", SightingStage::Configure,
            nullptr, nullptr);
  s->Report(LightBrand::Elgato, SightingKind::Unsupported, "Key Light 10.0.0.9",
            SightingStage::Discovery, nullptr, nullptr);
  s->Report(LightBrand::Hue, SightingKind::Failed, "Go", SightingStage::Connect, nullptr,
            std::make_exception_ptr(OddFailure()));
  s->Report(LightBrand::Hue, SightingKind::Failed, "Go", SightingStage::Connect, nullptr,
            std::make_exception_ptr(std::runtime_error("other")));
  s->Report(LightBrand::Hue, SightingKind::Failed, "Go", SightingStage::Connect, nullptr,
            std::make_exception_ptr(OddFailure()));
  // Five reports remain after the two ignored ones. The last repeats the OddFailure report, so
  // four are kept and Seen fires four times. Failed fires for the three Hue reports, repeat
  // included, and not for the Limited or Unsupported ones. The two Hue entries differ in nothing
  // but the error name, which shows that it is part of what makes a sighting distinct.
  const auto kept = s->Sightings();
  ASSERT_THAT(kept, SizeIs(4));
  EXPECT_EQ(kept[0].Model, std::nullopt) << "Home Assistant keeps no model";
  EXPECT_EQ(kept[1].Model, std::nullopt) << "an address is no model";
  EXPECT_EQ(kept[2].Error, "OddFailure");
  EXPECT_EQ(kept[3].Error, "runtime_error");
  EXPECT_EQ(seen, 4);
  EXPECT_EQ(failed, 3) << "a repeat is still a failure";
}

TEST_F(LightSightingsTest, APayloadPast4096BytesIsLeftOut) {
  auto s = Make();
  testing::TraceRecorder trace;
  // Guards the helper itself: if the frame were miscounted, the two sizes below would no longer
  // sit on either side of the limit.
  ASSERT_EQ(SizedPayload(4096).ToJson().size(), 4096u);
  // Exactly 4096 bytes still passes; the payload of 4097 is dropped while its sighting stays.
  s->Report(LightBrand::Hue, SightingKind::Limited, "A", SightingStage::Configure,
            std::make_shared<SizedPayload>(4096), nullptr);
  s->Report(LightBrand::Hue, SightingKind::Limited, "B", SightingStage::Configure,
            std::make_shared<SizedPayload>(4097), nullptr);
  // The cut report is the same sighting as the one without a payload.
  s->Report(LightBrand::Hue, SightingKind::Limited, "B", SightingStage::Configure, nullptr,
            nullptr);
  const auto kept = s->Sightings();
  ASSERT_THAT(kept, SizeIs(2));
  EXPECT_NE(kept[0].Payload, nullptr);
  EXPECT_EQ(kept[1].Payload, nullptr);
  EXPECT_THAT(trace.Matching("[Orvex] A Hue Limited sighting's payload passed 4096 bytes and was "
                             "left out"),
              SizeIs(1));
}

TEST_F(LightSightingsTest, The501stIsDroppedButUsbOnlyIsKeptAndUpgradedOnce) {
  auto s = Make();
  int seen = 0;
  int failed = 0;
  auto a = s->Seen().Subscribe([&](const LightSighting&) { ++seen; });
  auto b = s->Failed().Subscribe(
      [&](LightBrand, const std::optional<std::string>&, SightingStage) { ++failed; });
  // Fills the store to its limit of 500 with Model 0 to Model 499.
  for (int i = 0; i < 500; ++i) AddNumbered(*s, i);
  // Finds the store full: it is neither kept nor announced through Seen, yet Failed still fires,
  // since that notice does not depend on storage.
  AddNumbered(*s, 500, SightingKind::Failed);
  EXPECT_EQ(s->Sightings().size(), 500u);
  EXPECT_EQ(seen, 500);
  EXPECT_EQ(failed, 1);
  // The last argument marks the sighting as USB-only, which lets it in past the limit as number
  // 501.
  s->Add(LightBrand::Elgato, SightingKind::Unsupported, "Key Light Neo", SightingStage::Discovery,
         nullptr, nullptr, true);
  EXPECT_EQ(s->Sightings().size(), 501u);
  // A stored sighting reported again as USB-only is upgraded once.
  s->Add(LightBrand::Wled, SightingKind::Unsupported, "Model 3", SightingStage::Discovery, nullptr,
         nullptr, true);
  s->Add(LightBrand::Wled, SightingKind::Unsupported, "Model 3", SightingStage::Discovery, nullptr,
         nullptr, true);
  // 500 stored, one USB-only addition and one upgrade make 502; the second identical Add changes
  // nothing and stays silent.
  EXPECT_EQ(seen, 502);
  // Sightings come back in the order they were added, so index 3 is Model 3, upgraded in place.
  EXPECT_TRUE(s->Sightings()[3].UsbOnly);
}

TEST_F(LightSightingsTest, SentInTheirWindowTwentyAtATimeAndOnce) {
  settings_->Set("Privacy_Analytics", false);
  auto s = Make();
  AddNumbered(*s, 100);  // collected with consent off: never sent
  settings_->Set("Privacy_Analytics", true);
  // Opens a new window under the consent just given. The sighting collected before it belongs to
  // the old window and stays unsent.
  s->ConsentChanged();
  for (int i = 0; i < 25; ++i) AddNumbered(*s, i);
  // The 25 sightings go out as 20 and then 5; the third flush finds nothing left and returns
  // false.
  EXPECT_TRUE(Flush(s));
  EXPECT_TRUE(Flush(s));
  EXPECT_FALSE(Flush(s));
  const auto bodies = client_->Bodies();
  ASSERT_THAT(bodies, SizeIs(2));
  EXPECT_EQ(Count(bodies[0]), 20);
  EXPECT_EQ(Count(bodies[1]), 5);
  EXPECT_THAT(bodies[0], HasSubstr("\"type\":\"lights.sightings\""));
  EXPECT_THAT(bodies[0], ::testing::Not(HasSubstr("Model 100")));
  // Pins the exact form of one sighting: lower-case names, fixed key order, and null written out
  // for a missing error or payload.
  EXPECT_THAT(bodies[0],
              HasSubstr("{\"brand\":\"wled\",\"kind\":\"unsupported\",\"model\":\"Model 0\","
                        "\"stage\":\"discovery\",\"error\":null,\"payload\":null}"));
  // A consent change after collection closes the window.
  AddNumbered(*s, 200);
  // Consent is still on here; the call alone is enough to shut out Model 200.
  s->ConsentChanged();
  EXPECT_FALSE(Flush(s));
}

TEST_F(LightSightingsTest, ARefusedBatchIsOfferedAgain) {
  auto s = Make();
  AddNumbered(*s, 1);
  client_->status = 500;
  // The refusal must leave the sighting unsent, so that the next flush offers it again. Two bodies
  // are recorded because the client also stores the refused one.
  EXPECT_FALSE(Flush(s));
  client_->status = 200;
  EXPECT_TRUE(Flush(s));
  EXPECT_THAT(client_->Bodies(), SizeIs(2));
}

TEST_F(LightSightingsTest, RememberedFingerprintsAcrossRuns) {
  const std::string known =
      LightSightings::Fingerprint(LightBrand::Wled, SightingKind::Unsupported, "Model 1",
                                  SightingStage::Discovery, std::nullopt, "");
  // Doubled and trailing blanks are put in on purpose: reading must skip them, and the list is
  // written back with single blanks.
  settings_->Set(LightSightings::kSentKey, std::string_view(known + "  AAAA  BBBB "));
  auto s = Make();
  AddNumbered(*s, 1);
  AddNumbered(*s, 2);
  EXPECT_TRUE(Flush(s));
  ASSERT_THAT(client_->Bodies(), SizeIs(1));
  EXPECT_EQ(Count(client_->Bodies()[0]), 1) << "the remembered one is not sent again";
  const std::string second =
      LightSightings::Fingerprint(LightBrand::Wled, SightingKind::Unsupported, "Model 2",
                                  SightingStage::Discovery, std::nullopt, "");
  // Seen again, the remembered one moved to the newest end; the sent one follows it.
  EXPECT_EQ(settings_->Get(LightSightings::kSentKey, ""), "AAAA BBBB " + known + " " + second);
}

TEST_F(LightSightingsTest, The1025thForgetsTheOldest) {
  std::string stored;
  // Builds "F0 F1 … F1023", a list that is exactly full, oldest first.
  for (int i = 0; i < 1024; ++i) stored += (i ? " F" : "F") + std::to_string(i);
  settings_->Set(LightSightings::kSentKey, std::string_view(stored));
  auto s = Make();
  AddNumbered(*s, 1);
  EXPECT_TRUE(Flush(s));
  const std::string after = settings_->Get(LightSightings::kSentKey, "");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix. The
  // blank in "F1 " keeps F10 from passing for F1.
  EXPECT_EQ(after.rfind("F0 ", 0), std::string::npos) << "the oldest is forgotten";
  EXPECT_EQ(after.rfind("F1 ", 0), 0u);
  // 1023 blanks separate 1024 entries: one was added and one dropped.
  EXPECT_EQ(std::count(after.begin(), after.end(), ' '), 1023);
}

}  // namespace
}  // namespace lumora::telemetry
