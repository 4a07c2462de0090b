/*
 * Stores a list of subnets as one newline-separated setting, parsed afresh on each read. Adding
 * and removing rewrite the whole text under a lock and then announce the change.
 */
#include "engine/facade/saved_subnets.h"

#include <algorithm>

#include "engine/base/text/ascii_blank.h"

namespace lumora::facade {
namespace {

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace

std::vector<std::string> SavedSubnets::List() const {
  const std::string text = settings_.Get(kKey, std::string_view());
  std::vector<std::string> out;
  std::size_t start = 0;
  // With "a\nb" start goes 0, 2, 4 and the loop ends past size 3. Blank lines are dropped.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line =
        text::TrimAsciiSpace(std::string_view(text).substr(start, end - start));
    if (!line.empty()) out.emplace_back(line);
    start = end + 1;
  }
  return out;
}

void SavedSubnets::Add(std::string_view text) {
  const std::string subnet(text::TrimAsciiSpace(text));
  {
    // Held from read to write, so two concurrent changes cannot overwrite each other; List takes
    // no lock itself.
    std::lock_guard lock(mu_);
    std::vector<std::string> saved = List();
    if (std::find(saved.begin(), saved.end(), subnet) != saved.end()) return;
    saved.push_back(subnet);
    settings_.Set(kKey, std::string_view(JoinLines(saved)));
  }
  // Raised after unlocking, so a subscriber may add or remove in turn. A duplicate returned
  // earlier and announces nothing.
  changed_.Raise();
}

void SavedSubnets::Remove(std::string_view text) {
  const std::string subnet(text::TrimAsciiSpace(text));
  {
    std::lock_guard lock(mu_);
    std::vector<std::string> saved = List();
    auto it = std::find(saved.begin(), saved.end(), subnet);
    if (it == saved.end()) return;
    saved.erase(it);
    settings_.Set(kKey, std::string_view(JoinLines(saved)));
  }
  changed_.Raise();
}

}  // namespace lumora::facade
