/*
 * Turns arguments, list files, folders and sitemaps into a stream of inputs, one per call of Next.
 * Expand and OpenSitemap either return an input or put work on a stack or queue, which later
 * rounds of Next's loop take up. The sets of things already seen are shared by the whole walk, so
 * a document reached in two ways is given once. A source that cannot be read becomes an input with
 * `error` set, and the walk goes on after it.
 */
#include "check/inputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "check/sitemap.h"
#include "core/os_error.h"
#include "core/strings.h"

namespace kelvane::check {

// Nested sitemap indexes deeper than this are refused (sites use one level).
constexpr int kMaxIndexDepth = 8;

bool IsWebInput(std::string_view name) {
  // As the web resource manager takes them: any other name is a file.
  return name.starts_with("http://") || name.starts_with("https://");
}

bool IsCheckedFileName(std::string_view name) {
  std::string lower = AsciiLower(name);
  std::string_view n = lower;
  // "page.html.gz" is tested as "page.html". The size test below refuses a name that is nothing
  // but an extension, such as ".html".
  if (n.ends_with(".gz")) n.remove_suffix(3);
  static constexpr std::array<std::string_view, 8> kExtensions = {".html", ".htm", ".xhtml", ".jsonld",
                                                                  ".json", ".ttl",  ".nt",    ".nq"};
  return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view e) {
    return n.size() > e.size() && n.ends_with(e);
  });
}

namespace {

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.ends_with('/')) return dir + name;
  return dir + "/" + name;
}

// The names in a directory, sorted, so that a run lists its documents in the same order on
// every machine (readdir's order is the file system's).
Result<std::vector<std::string>> ReadDirectory(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Fail(OsError("open", path, errno));
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A folder being walked. `next` is the first name not yet handled, so the walk can return an input
// and resume here.
struct InputWalker::Directory {
  std::string path;  // as given, joined with the names below it
  std::vector<std::string> names;
  size_t next = 0;
};

struct InputWalker::Sitemap {
  std::string name;
  SitemapEntries entries;
  size_t next = 0;
  int depth = 0;
};

InputWalker::InputWalker(InputSources sources) : sources_(std::move(sources)) {}
InputWalker::~InputWalker() = default;

// Files are told apart by device and inode, so two paths or links to one file count once; web
// names, and names that stat fails on, are compared as text. The call also records the input, so
// it belongs after the tests that may turn the input down.
bool InputWalker::FirstTime(const std::string& name, bool web) {
  struct stat st{};
  if (!web && ::stat(name.c_str(), &st) == 0) return seen_files_.emplace(st.st_dev, st.st_ino).second;
  return seen_names_.insert(name).second;
}

std::optional<Input> InputWalker::NextFromDirectory() {
  while (!directories_.empty()) {
    Directory& dir = *directories_.back();
    if (dir.next == dir.names.size()) {
      directories_.pop_back();
      continue;
    }
    const std::string& name = dir.names[dir.next++];
    const std::string path = Join(dir.path, name);
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      // Hidden folders are skipped; a folder reached twice (a symlink loop) is walked once.
      if (name.starts_with('.') || !seen_directories_.emplace(st.st_dev, st.st_ino).second) continue;
      auto names = ReadDirectory(path);
      if (!names) return Input{.name = path, .error = names.error().Wrap("input").message()};
      // The loop goes on with the new top of the stack, so a folder's contents come before the
      // names that follow it in its parent.
      directories_.push_back(std::make_unique<Directory>(Directory{.path = path, .names = std::move(*names)}));
      continue;
    }
    // A dangling link with a checked name is a document that cannot be read.
    if (IsCheckedFileName(name) && FirstTime(path, false)) return Input{.name = path};
  }
  return std::nullopt;
}

std::optional<Input> InputWalker::OpenSitemap(const std::string& name, int depth) {
  // A sitemap given to the run has depth 0 and each index adds one, so depths 0 to 8 are read and
  // 9 is refused.
  if (depth > kMaxIndexDepth)
    return Input{.name = name, .web = IsWebInput(name), .error = "sitemap: sitemap indexes nested too deeply"};
  // The name is recorded before the sitemap is read, so an index that lists itself is stopped at
  // its second visit.
  if (!seen_sitemaps_.insert(name).second)
    return Input{.name = name, .web = IsWebInput(name), .error = "sitemap: read before (the sitemaps form a loop)"};
  auto read = [&]() -> Result<SitemapEntries> {
    auto bytes = sources_.read(name);
    if (!bytes) return std::unexpected(bytes.error());
    auto xml = InflateIfGzip(std::move(*bytes));
    if (!xml) return std::unexpected(xml.error());
    return ParseSitemap(*xml);
  }();
  if (!read) return Input{.name = name, .web = IsWebInput(name), .error = read.error().Wrap("sitemap").message()};
  sitemaps_.push_back(std::make_unique<Sitemap>(Sitemap{.name = name, .entries = std::move(*read), .depth = depth}));
  return std::nullopt;
}

std::optional<Input> InputWalker::NextFromSitemap() {
  while (!sitemaps_.empty()) {
    Sitemap& map = *sitemaps_.back();
    if (map.next == map.entries.locs.size()) {
      sitemaps_.pop_back();
      continue;
    }
    const std::string loc = map.entries.locs[map.next++];
    if (map.entries.index) {
      // Only a failure is returned here. On success the nested sitemap is on top of the stack and
      // is read before the rest of this index.
      if (auto failed = OpenSitemap(loc, map.depth + 1)) return failed;
      continue;
    }
    // The count runs over all sitemaps of the walk. With a limit of 2, a third entry drops the
    // open sitemaps and sets the flag for Next's warning; exactly two entries end without one.
    if (sitemap_documents_ == sources_.max_sitemap_documents) {
      sitemap_cut_ = true;
      sitemaps_.clear();
      break;
    }
    const bool web = IsWebInput(loc);
    if (!FirstTime(loc, web)) continue;
    ++sitemap_documents_;
    return Input{.name = loc, .web = web};
  }
  return std::nullopt;
}

std::optional<Input> InputWalker::Expand(const std::string& arg, bool from_list) {
  // These forms are lists only as arguments. On a line of a list, "-" or "@x" is taken as a file
  // name, so lists do not nest.
  if (!from_list && (arg == "-" || arg.starts_with('@'))) {
    const std::string list = arg == "-" ? arg : arg.substr(1);
    auto text = sources_.read(list);
    if (!text) return Input{.name = arg, .error = text.error().Wrap("input").message()};
    size_t at = 0;
    std::vector<std::string> lines;
    // The bound includes the end of the text, which yields at most one more empty line, ignored
    // below; `at` then passes the size and ends the loop.
    while (at <= text->size()) {
      size_t end = std::min(text->find('\n', at), text->size());
      const std::string_view line = TrimSpace(std::string_view(*text).substr(at, end - at));
      if (!line.empty() && !line.starts_with('#')) lines.emplace_back(line);
      at = end + 1;
    }
    pending_.insert(pending_.begin(), lines.begin(), lines.end());
    return std::nullopt;
  }
  if (IsWebInput(arg)) {
    if (!FirstTime(arg, true)) return std::nullopt;
    return Input{.name = arg, .web = true};
  }
  struct stat st{};
  if (::stat(arg.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // The rule for hidden folders is not applied here: a folder named outright is walked even when
    // its name starts with a dot.
    if (!seen_directories_.emplace(st.st_dev, st.st_ino).second) return std::nullopt;
    auto names = ReadDirectory(arg);
    if (!names) return Input{.name = arg, .error = names.error().Wrap("input").message()};
    directories_.push_back(std::make_unique<Directory>(Directory{.path = arg, .names = std::move(*names)}));
    return std::nullopt;
  }
  // A file named outright is taken whatever its extension, unlike the files found in a folder.
  if (!FirstTime(arg, false)) return std::nullopt;
  return Input{.name = arg};
}

std::optional<Input> InputWalker::Next() {
  for (;;) {
    // Open folders and sitemaps are finished before another line or argument is taken, which keeps
    // the inputs in the order of their sources.
    if (auto input = NextFromDirectory()) return input;
    if (auto input = NextFromSitemap()) return input;
    if (!pending_.empty()) {
      std::string line = std::move(pending_.front());
      pending_.pop_front();
      if (auto input = Expand(line, true)) return input;
    } else if (next_arg_ < sources_.args.size()) {
      if (auto input = Expand(sources_.args[next_arg_++], false)) return input;
    } else if (next_sitemap_ < sources_.sitemaps.size()) {
      if (auto failed = OpenSitemap(sources_.sitemaps[next_sitemap_++], 0)) return failed;
    } else {
      break;
    }
  }
  // Clearing the flag keeps a further call after the end from adding the warning twice.
  if (sitemap_cut_) {
    sitemap_cut_ = false;
    warnings_.push_back(fmt::format("WARNING: the sitemaps list more than {} documents; the rest were not checked",
                                    sources_.max_sitemap_documents));
  }
  return std::nullopt;
}

}  // namespace kelvane::check
