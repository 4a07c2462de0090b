/*
 * Keeps all secrets in a map in memory and mirrors it to one JSON file, with an object per
 * settings key and Base64 text per record. The constructor loads the file once; from then on reads
 * are answered from memory alone. Each change is made on a copy of the map, written out whole, and
 * taken over only when the write succeeded, so memory and file agree. A load failure leaves a text
 * in `problem_` that is never cleared, and Store, Read and Remove check it first.
 */
#include "engine/net/credentials/file_credential_store.h"

#include <openssl/evp.h>

#include <exception>
#include <optional>
#include <vector>

#include "engine/base/fd/durable_file.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"
#include "engine/core/log/app_log.h"

namespace lumora::net {
namespace {

// Secrets are bytes; Base64 keeps them whole through a JSON text.
std::string Encode(std::string_view bytes) {
  // Base64 turns each started group of 3 bytes into 4 characters: 5 bytes give 4 * ((5 + 2) / 3) =
  // 8, so "token" becomes "dG9rZW4=". EVP_EncodeBlock also writes a closing NUL, which lands on
  // the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Gives nullopt for text that is not Base64. For "dG9rZW4=" the buffer is 3 * 8 / 4 = 6 bytes,
// EVP_DecodeBlock returns 6, and the single "=" takes off one, leaving the 5 bytes of "token".
std::optional<std::string> Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * text.size() / 4, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  if (text.ends_with("==")) {
    size -= 2;
  } else if (text.ends_with("=")) {
    size -= 1;
  }
  out.resize(size);
  return out;
}

}  // namespace

FileCredentialStore::FileCredentialStore(std::filesystem::path path) : path_(std::move(path)) {
  try {
    const std::optional<std::string> text = base::ReadWholeFile(path_);
    // No text means there is no file yet: the store starts empty and usable, and the first write
    // creates the file.
    if (!text) return;
    const boost::json::value doc = json::Parse(*text);
    const boost::json::object& secrets = json::ReadObject(doc, "secrets file");
    for (const auto& [key, records] : secrets) {
      for (const auto& [record, value] : json::ReadObject(records, "settings key")) {
        std::optional<std::string> secret = Decode(json::ReadString(value, "secret"));
        // One bad secret rejects the whole file. Skipping it would let the next write, which
        // replaces the entire file, drop it for good.
        if (!secret) throw std::runtime_error("a secret is not Base64");
        secrets_.insert_or_assign({std::string(key), std::string(record)}, std::move(*secret));
      }
    }
  } catch (const std::exception& e) {
    // Entries read before the failure are dropped too, so a half-loaded map is never used.
    secrets_.clear();
    problem_ = std::string("cannot read ") + path_.string() + ": " + e.what();
    core::AppLog::Warning("credentials", problem_);
  }
}

// The caller must hold `mutex_`. The map is sorted by settings key and then record, so the records
// of one key are neighbours and each key's object is opened once: (ha, s1), (hue, b1), (hue, b2)
// gives "ha" with one member and "hue" with two.
bool FileCredentialStore::WriteLocked(const Secrets& next) {
  json::JsonWriter w(json::JsonWriter::Options{.indented = true});
  w.BeginObject();
  const std::string* open_key = nullptr;
  for (const auto& [id, secret] : next) {
    if (open_key == nullptr || *open_key != id.first) {
      if (open_key != nullptr) w.EndObject();
      w.Key(id.first).BeginObject();
      // Points into `next`, which does not change during the loop, so the pointer stays valid.
      open_key = &id.first;
    }
    w.Key(id.second).String(Encode(secret));
  }
  if (open_key != nullptr) w.EndObject();
  w.EndObject();
  try {
    base::ReplaceFileDurably(path_, w.Take());
    return true;
  } catch (const std::exception& e) {
    core::AppLog::Warning("credentials", std::string("cannot write the secrets file: ") + e.what());
    return false;
  }
}

CredentialWrite FileCredentialStore::StoreSecret(std::string_view settings_key,
                                                 std::string_view record, std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (!problem_.empty()) return CredentialWrite::kUnavailable;
  // Working on a copy keeps the old value in `secrets_` when the write fails.
  Secrets next = secrets_;
  next.insert_or_assign({std::string(settings_key), std::string(record)}, std::string(secret));
  if (!WriteLocked(next)) return CredentialWrite::kUnavailable;
  secrets_ = std::move(next);
  return CredentialWrite::kPersisted;
}

CredentialLookup FileCredentialStore::Read(std::string_view settings_key, std::string_view record) {
  std::lock_guard lock(mutex_);
  if (!problem_.empty()) return {CredentialState::kUnavailable, {}};
  const auto it = secrets_.find({std::string(settings_key), std::string(record)});
  if (it == secrets_.end()) return {CredentialState::kAbsent, {}};
  return {CredentialState::kFound, it->second};
}

CredentialRemoval FileCredentialStore::Remove(std::string_view settings_key,
                                              std::string_view record) {
  std::lock_guard lock(mutex_);
  if (!problem_.empty()) return CredentialRemoval::kUnavailable;
  Secrets next = secrets_;
  // Nothing matched, so the file is not rewritten.
  if (next.erase({std::string(settings_key), std::string(record)}) == 0) {
    return CredentialRemoval::kAbsent;
  }
  if (!WriteLocked(next)) return CredentialRemoval::kUnavailable;
  secrets_ = std::move(next);
  return CredentialRemoval::kRemoved;
}

}  // namespace lumora::net
