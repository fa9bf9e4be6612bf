// The documents of a run, in input order: files, folders walked for pages and data files,
// http(s) URLs, lists of inputs (@FILE, or "-" for standard input) and sitemaps. Folders are
// walked lazily, one directory's names at a time, so memory follows the depth of the tree
// rather than the number of its files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error.h"

namespace kelvane::check {

// One document to check. `error` is set when it is known already that it cannot be checked
// (a folder that cannot be read, a sitemap that cannot be fetched or loops).
struct Input {
  std::string name;
  bool web = false;
  std::optional<std::string> error;
};

// True for an http:// or https:// URL, the names the web resource manager takes.
bool IsWebInput(std::string_view name);
// True for a file name the folder walk picks: .html .htm .xhtml .jsonld .json .ttl .nt .nq,
// each also with .gz, in any letter case.
bool IsCheckedFileName(std::string_view name);

struct InputSources {
  std::vector<std::string> args;      // INPUT...
  std::vector<std::string> sitemaps;  // --sitemap
  size_t max_sitemap_documents = 10'000;
  // Reads a list (@FILE or "-") or a sitemap whole.
  std::function<Result<std::string>(const std::string& name)> read;
};

class InputWalker {
 public:
  explicit InputWalker(InputSources sources);
  ~InputWalker();
  InputWalker(const InputWalker&) = delete;
  InputWalker& operator=(const InputWalker&) = delete;

  // The next document not given before, or nothing once all were.
  std::optional<Input> Next();
  // Said once the walk is over: a sitemap cut at --max-documents.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  struct Directory;
  struct Sitemap;
  std::optional<Input> NextFromDirectory();
  std::optional<Input> NextFromSitemap();
  std::optional<Input> Expand(const std::string& arg, bool from_list);
  std::optional<Input> OpenSitemap(const std::string& name, int depth);
  bool FirstTime(const std::string& name, bool web);

  InputSources sources_;
  size_t next_arg_ = 0;
  size_t next_sitemap_ = 0;
  std::deque<std::string> pending_;  // lines of a list being read
  std::vector<std::unique_ptr<Directory>> directories_;
  std::vector<std::unique_ptr<Sitemap>> sitemaps_;
  std::set<std::pair<dev_t, ino_t>> seen_files_;
  std::set<std::pair<dev_t, ino_t>> seen_directories_;
  std::unordered_set<std::string> seen_names_;  // URLs, and files that cannot be looked up
  std::unordered_set<std::string> seen_sitemaps_;
  size_t sitemap_documents_ = 0;
  bool sitemap_cut_ = false;
  std::vector<std::string> warnings_;
};

}  // namespace kelvane::check
