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

using ReaderParams = FilterReaderParams;
using WriterParams = FilterWriterParams;

std::unique_ptr<Params> NewReaderParams();
std::unique_ptr<Params> NewWriterParams();

}  // namespace file
}  // namespace kelvane::rdfio
