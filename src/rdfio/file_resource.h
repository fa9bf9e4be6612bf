// The file resource manager: local files, standard input and standard output. It accepts
// every name, so it comes last in a manager list.
#pragma once

#include <memory>

#include "rdfio/filter.h"
#include "rdfio/params.h"
#include "rdfio/resource.h"

namespace kelvane::rdfio {

std::shared_ptr<ResourceManager> NewFileManager();

namespace file {

struct ReaderParams final : Params {
  FilterReader Filter;
  void ApplyDefaults() override { Filter.ApplyDefaults(); }
  Collection<ParamMeta> NewParamsCollection() override { return Filter.NewParamsCollection("filter"); }
};

struct WriterParams final : Params {
  FilterWriter Filter;
  void ApplyDefaults() override { Filter.ApplyDefaults(); }
  Collection<ParamMeta> NewParamsCollection() override { return Filter.NewParamsCollection("filter"); }
};

std::unique_ptr<Params> NewReaderParams();
std::unique_ptr<Params> NewWriterParams();

}  // namespace file
}  // namespace kelvane::rdfio
