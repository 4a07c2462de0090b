// The stub's Godox model list and scan candidates: names, summaries and candidate fields scripted
// as one text with the rows split by '|' (a text without one answers every row), a matcher that
// finds the search text in the name when no answer is scripted, and the model and provisioning
// calls with their arguments.
#include <cctype>
#include <string>

#include "lumora/native.h"
#include "testing/app_engine/stub_engine_state.h"

namespace {

char* Row(const char* name, int32_t index) {
  const auto text = lumora::stub::ScriptedAnswer(name);
  if (!text) return nullptr;
  if (text->find('|') == std::string::npos) return ::strdup(text->c_str());
  size_t start = 0;
  for (int32_t i = 0; i < index; ++i) {
    start = text->find('|', start);
    if (start == std::string::npos) return nullptr;
    ++start;
  }
  return ::strdup(text->substr(start, text->find('|', start) - start).c_str());
}

std::string Lower(const std::string& text) {
  std::string out;
  for (const char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

extern "C" {

char* lm_godox_model_name(int32_t index) {
  lumora::stub::Record("lm_godox_model_name", std::to_string(index));
  return Row("lm_godox_model_name", index);
}

char* lm_godox_model_summary(int32_t index) {
  lumora::stub::Record("lm_godox_model_summary", std::to_string(index));
  return Row("lm_godox_model_summary", index);
}

int32_t lm_godox_model_matches(int32_t index, const char* query) {
  const std::string q = query != nullptr ? query : "";
  lumora::stub::Record("lm_godox_model_matches", std::to_string(index) + "|" + q);
  if (lumora::stub::ScriptedAnswer("lm_godox_model_matches")) {
    return lumora::stub::Answer<int32_t>("lm_godox_model_matches");
  }
  char* name = Row("lm_godox_model_name", index);
  const bool found = name != nullptr && Lower(name).find(Lower(q)) != std::string::npos;
  std::free(name);
  return found ? 1 : 0;
}

void lm_godox_change_model(const char* light_id, int32_t model) {
  lumora::stub::Record("lm_godox_change_model",
                       std::string(light_id ? light_id : "<null>") + "|" + std::to_string(model));
}

int32_t lm_godox_owns_light(const char* light_id) {
  lumora::stub::Record("lm_godox_owns_light", light_id ? light_id : "<null>");
  return lumora::stub::Answer<int32_t>("lm_godox_owns_light");
}

// The candidates: each field's rows split by '|' as the model rows are.
char* lm_godox_candidate_id(int32_t index) {
  lumora::stub::Record("lm_godox_candidate_id", std::to_string(index));
  return Row("lm_godox_candidate_id", index);
}

char* lm_godox_candidate_name(int32_t index) {
  lumora::stub::Record("lm_godox_candidate_name", std::to_string(index));
  return Row("lm_godox_candidate_name", index);
}

namespace {
int32_t NumberRow(const char* name, int32_t index, int32_t otherwise) {
  char* text = Row(name, index);
  if (text == nullptr) return otherwise;
  const auto value = static_cast<int32_t>(std::strtol(text, nullptr, 10));
  std::free(text);
  return value;
}
}  // namespace

int32_t lm_godox_candidate_rssi(int32_t index) {
  lumora::stub::Record("lm_godox_candidate_rssi", std::to_string(index));
  return NumberRow("lm_godox_candidate_rssi", index, 0);
}

int32_t lm_godox_candidate_model(int32_t index) {
  lumora::stub::Record("lm_godox_candidate_model", std::to_string(index));
  return NumberRow("lm_godox_candidate_model", index, -1);
}

void lm_godox_provision(const char* device_id, const char* name, int32_t model) {
  lumora::stub::Record("lm_godox_provision", std::string(device_id ? device_id : "<null>") + "|" +
                                                 (name ? name : "<null>") + "|" +
                                                 std::to_string(model));
}

}  // extern "C"
