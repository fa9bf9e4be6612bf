/*
 * Implements the header list and the request body. Headers is a flat vector searched linearly with
 * case-folded names, so order and duplicates survive. Body keeps one list of views over both owned
 * and borrowed bytes, with their total in size_.
 */
#include <algorithm>

#include "core/strings.h"
#include "net/http.h"

namespace kelvane::net {

void Headers::Set(std::string_view name, std::string_view value) {
  bool replaced = false;
  // The first match is overwritten in place and later ones are erased, keeping its position and
  // spelling: A:1, B:2, a:3 with Set("a", "9") becomes A:9, B:2.
  std::erase_if(fields_, [&](auto& f) {
    if (!EqualFold(f.first, name)) return false;
    if (replaced) return true;
    f.second.assign(value);
    replaced = true;
    return false;
  });
  if (!replaced) fields_.emplace_back(std::string(name), std::string(value));
}

void Headers::Add(std::string_view name, std::string_view value) {
  fields_.emplace_back(std::string(name), std::string(value));
}

void Headers::Del(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return EqualFold(f.first, name); });
}

std::string Headers::Get(std::string_view name) const {
  for (const auto& f : fields_)
    if (EqualFold(f.first, name)) return f.second;
  return {};
}

bool Headers::Has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(), [&](const auto& f) { return EqualFold(f.first, name); });
}

std::vector<std::string> Headers::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& f : fields_)
    if (EqualFold(f.first, name)) out.push_back(f.second);
  return out;
}

void Body::Append(std::string owned) {
  if (owned.empty()) return;
  size_ += owned.size();
  owned_.push_back(std::move(owned));
  // The view must be taken after the move into owned_, since a short string's bytes can live
  // inside the string object itself.
  pieces_.emplace_back(owned_.back());
}

void Body::AppendBorrowed(std::string_view bytes) {
  if (bytes.empty()) return;
  size_ += bytes.size();
  pieces_.push_back(bytes);
}

std::string Body::ToString() const {
  std::string out;
  out.reserve(size_);
  for (std::string_view piece : pieces_) out.append(piece);
  return out;
}

}  // namespace kelvane::net
