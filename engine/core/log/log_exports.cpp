#include "engine/core/log/log_exports.h"

#include "engine/base/json/json_writer.h"

namespace lumora::core {

std::string LogExports::ToJson(const LogQueryResult& result) {
  json::JsonWriter w;
  w.BeginObject();
  w.Key("total").Integer(result.total);
  w.Key("entries").BeginArray();
  for (const LogRecord& r : result.entries) {
    w.BeginObject();
    w.Key("time").String(r.time);
    w.Key("level").Integer(static_cast<int>(r.level));
    w.Key("thread").Integer(r.thread_id);
    w.Key("category").String(r.category);
    w.Key("subcategory").String(r.subcategory);
    w.Key("message").String(r.message);
    w.Key("text").String(r.text);
    w.Key("file").String(r.file);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.Take();
}

}  // namespace lumora::core
