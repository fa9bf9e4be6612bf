// Compression filters: the `filter` parameters that remove a gzip layer from an input or add
// one to an output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/stream.h"
#include "rdfio/params.h"

namespace kelvane::rdfio {

using ReplaceReaderFunc = std::function<void(std::shared_ptr<InputStream>, CloserFunc)>;
using ReplaceWriterFunc = std::function<void(std::shared_ptr<OutputStream>, CloserFunc)>;

class FilterReader {
 public:
  std::optional<std::string> Filter;  // "auto", "none" or "gzip"

  Collection<ParamMeta> NewParamsCollection(const KeyName& prefix);
  void ApplyDefaults();

  // Leaves `stream` alone or installs a decoder through `replace`. "auto" probes for gzip once
  // per "gzip" hint and, when the input is not gzip, replays every byte the probe consumed.
  Result<> ResolveReader(std::shared_ptr<InputStream> stream, CloserFunc closer,
                         const std::function<std::vector<std::string>()>& hints,
                         const ReplaceReaderFunc& replace) const;
};

class FilterWriter {
 public:
  std::optional<std::string> Filter;          // "auto", "none" or "gzip"
  std::optional<int64_t> FilterGzipLevel;     // -2 to 9

  Collection<ParamMeta> NewParamsCollection(const KeyName& prefix);
  void ApplyDefaults();

  // Leaves `stream` alone or installs a gzip encoder through `replace`; "auto" follows `hint`.
  Result<> ResolveWriterEncoding(std::shared_ptr<OutputStream> stream, CloserFunc closer,
                                 const std::function<std::optional<std::string>()>& hint,
                                 const ReplaceWriterFunc& replace) const;
};

// A parameter set holding only the input filter, under the key "filter".
struct FilterReaderParams final : Params {
  FilterReader Filter;
  void ApplyDefaults() override { Filter.ApplyDefaults(); }
  Collection<ParamMeta> NewParamsCollection() override { return Filter.NewParamsCollection("filter"); }
};

// A parameter set holding only the output filter, under "filter" and "filter.gzip.level".
struct FilterWriterParams final : Params {
  FilterWriter Filter;
  void ApplyDefaults() override { Filter.ApplyDefaults(); }
  Collection<ParamMeta> NewParamsCollection() override { return Filter.NewParamsCollection("filter"); }
};

}  // namespace kelvane::rdfio
