// The stub's Hue, Home Assistant, Elgato set-up and Razer pairing flows. States, messages, busy,
// error, found name and counts are scripted answers like every other function; the per-index
// getters answer the row of their index from a scripted text split by '|'. Each flow keeps its
// registered callback, fired from a thread of its own by lumora_stub_pairing_fire or, once
// lumora_stub_pairing_fire_in_call switched it on, inside the flow's actions.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "lumora/native.h"
#include "testing/app_engine/stub_engine_state.h"

namespace {

struct Flow {
  void (*callback)(void) = nullptr;
  bool fireInCall = false;
};

std::mutex g_mu;

std::map<std::string, Flow>& Flows() {
  static std::map<std::string, Flow> flows;
  return flows;
}

void (*CallbackOf(const std::string& family))(void) {
  std::lock_guard lock(g_mu);
  return Flows()[family].callback;
}

void Register(const char* name, const std::string& family, void (*callback)(void)) {
  lumora::stub::Record(name, callback == nullptr ? "null" : "set");
  std::lock_guard lock(g_mu);
  Flows()[family].callback = callback;
}

// Records the action with its arguments, then notifies inside the call when asked to.
void Act(const char* name, const std::string& family, const std::string& args) {
  lumora::stub::Record(name, args);
  void (*cb)(void) = nullptr;
  {
    std::lock_guard lock(g_mu);
    const Flow& flow = Flows()[family];
    if (flow.fireInCall) cb = flow.callback;
  }
  if (cb != nullptr) cb();
}

std::string Text(const char* text) { return text != nullptr ? text : "<null>"; }

// The index's row of the scripted text; null past the last row or without a script.
char* Row(const char* name, int32_t index) {
  lumora::stub::Record(name, std::to_string(index));
  const auto text = lumora::stub::ScriptedAnswer(name);
  if (!text || index < 0) return nullptr;
  size_t start = 0;
  for (int32_t i = 0; i < index; ++i) {
    start = text->find('|', start);
    if (start == std::string::npos) return nullptr;
    ++start;
  }
  return ::strdup(text->substr(start, text->find('|', start) - start).c_str());
}

int32_t RowNumber(const char* name, int32_t index) {
  char* row = Row(name, index);
  const int32_t value = row != nullptr ? static_cast<int32_t>(std::strtol(row, nullptr, 10)) : 0;
  std::free(row);
  return value;
}

}  // namespace

extern "C" {

void lm_hue_pair_set_callback(lm_hue_pair_callback callback) {
  Register("lm_hue_pair_set_callback", "hue", callback);
}
void lm_hue_pair_search(void) { Act("lm_hue_pair_search", "hue", {}); }
void lm_hue_pair_begin(const char* address) { Act("lm_hue_pair_begin", "hue", Text(address)); }
void lm_hue_pair_cancel(void) { Act("lm_hue_pair_cancel", "hue", {}); }
char* lm_hue_pair_candidate_name(int32_t index) {
  return Row("lm_hue_pair_candidate_name", index);
}
char* lm_hue_pair_candidate_address(int32_t index) {
  return Row("lm_hue_pair_candidate_address", index);
}
int32_t lm_hue_pair_candidate_paired(int32_t index) {
  return RowNumber("lm_hue_pair_candidate_paired", index);
}

void lm_ha_pair_set_callback(lm_ha_pair_callback callback) {
  Register("lm_ha_pair_set_callback", "ha", callback);
}
void lm_ha_pair_search(void) { Act("lm_ha_pair_search", "ha", {}); }
void lm_ha_pair_begin(const char* address, const char* token) {
  Act("lm_ha_pair_begin", "ha", Text(address) + "|" + Text(token));
}
void lm_ha_pair_cancel(void) { Act("lm_ha_pair_cancel", "ha", {}); }
char* lm_ha_pair_candidate_name(int32_t index) { return Row("lm_ha_pair_candidate_name", index); }
char* lm_ha_pair_candidate_url(int32_t index) { return Row("lm_ha_pair_candidate_url", index); }
int32_t lm_ha_pair_candidate_paired(int32_t index) {
  return RowNumber("lm_ha_pair_candidate_paired", index);
}
char* lm_ha_token_page(const char* address) {
  lumora::stub::Record("lm_ha_token_page", Text(address));
  return lumora::stub::Answer<char*>("lm_ha_token_page");
}

void lm_elgato_setup_set_callback(lm_elgato_setup_callback callback) {
  Register("lm_elgato_setup_set_callback", "elgato", callback);
}
void lm_elgato_setup_search(void) { Act("lm_elgato_setup_search", "elgato", {}); }
void lm_elgato_setup_provision(const char* ssid, const char* passphrase) {
  Act("lm_elgato_setup_provision", "elgato", Text(ssid) + "|" + Text(passphrase));
}
void lm_elgato_setup_cancel(void) { Act("lm_elgato_setup_cancel", "elgato", {}); }

void lm_razer_pair_set_callback(lm_razer_pair_callback callback) {
  Register("lm_razer_pair_set_callback", "razer", callback);
}
void lm_razer_pair_scan(void) { Act("lm_razer_pair_scan", "razer", {}); }
void lm_razer_pair_provision(const char* network, const char* password) {
  Act("lm_razer_pair_provision", "razer", Text(network) + "|" + Text(password));
}
char* lm_razer_pair_network_get(int32_t index) { return Row("lm_razer_pair_network_get", index); }

// family: "hue", "ha", "elgato" or "razer".
__attribute__((visibility("default"))) void lumora_stub_pairing_fire(const char* family,
                                                                     int32_t times) {
  void (*cb)(void) = CallbackOf(family != nullptr ? family : "");
  if (cb == nullptr) return;
  std::thread([cb, times] {
    for (int32_t i = 0; i < times; ++i) cb();
  }).join();
}

__attribute__((visibility("default"))) void lumora_stub_pairing_fire_in_call(const char* family,
                                                                             int32_t on) {
  std::lock_guard lock(g_mu);
  Flows()[family != nullptr ? family : ""].fireInCall = on != 0;
}

}  // extern "C"
