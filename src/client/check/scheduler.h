// Runs the checks of a run on a few threads and hands the results back in input order, each
// as soon as it and every document before it are done. At most `jobs` documents are in
// flight, web inputs at most kPerHost per host; the results waiting for an earlier one are
// bounded too, so memory does not follow the length of the run.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "check/inputs.h"
#include "check/result.h"

namespace kelvane::check {

struct ScheduleOptions {
  size_t jobs = 4;
  // Checks one input on worker thread `worker` (0 to jobs-1).
  std::function<DocumentResult(size_t worker, const Input& input)> check;
  // Told on the calling thread of each input handed to the workers.
  std::function<void()> started;
  // Takes each result, in input order, on the calling thread.
  std::function<void(DocumentResult result)> deliver;
  // Called on the calling thread now and then while it waits; true stops the run: no more
  // inputs are started, and the results not yet delivered are dropped.
  std::function<bool()> stopped;
};

// Returns once every input was delivered, or the run was stopped and its threads are done.
void RunChecks(InputWalker& inputs, const ScheduleOptions& options);

}  // namespace kelvane::check
