// `kelvane check`: the documents of files, folders, URLs, lists and sitemaps validated as
// `validate` validates one, several at a time, reported in input order in one of five
// formats, with a summary and an exit status for CI.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "app/exit_status.h"
#include "check/baseline.h"
#include "check/commands.h"
#include "check/count_line.h"
#include "check/document_check.h"
#include "check/formats.h"
#include "check/inputs.h"
#include "check/scheduler.h"
#include "check/sitemap.h"
#include "check/summary.h"
#include "document/commands.h"
#include "document/help_texts.h"
#include "document/output_target.h"
#include "rdfio/resource.h"

namespace kelvane::check {
namespace {

// Flag values, written by the flag parser through the pointers that NewCheckCommand hands out. The
// defaults here repeat those given to the flags, so change both together.
struct CheckSettings {
  std::vector<std::string> in_params;
  std::vector<std::string> services;
  std::string filter;
  bool text_excerpts = false;
  bool canonicalize = false;
  int64_t jobs = 4;
  std::string out_type = "text";
  std::string out;
  std::string baseline;
  std::string write_baseline;
  int64_t max_documents = 10'000;
  std::vector<std::string> sitemaps;
};

// A count given to `flag`, from 1 to `max`.
Result<size_t> CheckCount(int64_t value, std::string_view flag, int64_t max) {
  // For `--jobs` 256 passes, while 0 and 257 return the error. A negative count never reaches the
  // cast to size_t, where it would become a huge number.
  if (value < 1 || value > max)
    return Fail(fmt::format("invalid argument \"{}\" for \"--{}\" flag: a whole number from 1 to {} is expected",
                            value, flag, max));
  return static_cast<size_t>(value);
}

// SIGINT during a run: the run stops, the summary of what was checked is printed, and the
// program exits with 130; a second one ends it at once. The handler also raises the run's cancel flag, so that a transfer
// under way (a sitemap fetched on the main thread too) stops at once.
std::atomic<bool> g_interrupted{false};
// Points at the flag of the run in progress, or null outside an InterruptScope; a signal handler
// has no argument through which it could receive the flag.
std::atomic<std::atomic<bool>*> g_cancel{nullptr};
// A signal handler may use lock-free atomics only; one built on a lock could deadlock if the
// signal arrived while the interrupted thread held it.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::atomic<bool>*>::is_always_lock_free);

// Does nothing but load and store atomics, since printing, allocating or locking is not allowed in
// a signal handler. The pointer is loaded once, so the check and the store use the same value.
extern "C" void OnInterrupt(int) {
  g_interrupted.store(true);
  if (std::atomic<bool>* cancel = g_cancel.load()) cancel->store(true);
}

// Installs OnInterrupt for its lifetime and puts the previous handler back afterwards. Since the
// state is global, two scopes must not overlap, and the flag passed in has to outlive the scope.
class InterruptScope {
 public:
  explicit InterruptScope(std::atomic<bool>& cancel) {
    // Both globals are set before the handler is installed, so a signal arriving right after
    // sigaction finds the flag, and the mark of an earlier run is cleared without wiping a new
    // one.
    g_interrupted.store(false);
    g_cancel.store(&cancel);
    struct sigaction action{};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;  // a second SIGINT ends the program at once
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous_);
  }
  ~InterruptScope() {
    ::sigaction(SIGINT, &previous_, nullptr);
    // Cleared after the handler is replaced: in the other order a SIGINT in between would set
    // g_interrupted but cancel nothing.
    g_cancel.store(nullptr);
  }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  struct sigaction previous_{};
};

// Reads a list of inputs or a sitemap whole, through the resource managers (files, web
// pages, standard input, gzip).
Result<std::string> ReadWhole(app::App& app, const Context& ctx, const std::string& name) {
  auto reader = app.OpenReader(ctx, rdfio::ReaderOptions{.name = name == "-" ? "" : name});
  if (!reader) return std::unexpected(reader.error());
  // The size limit for sitemaps holds for input lists as well. A read error is kept in `content`
  // and returned; the result of Close is dropped, as the data has been read by then.
  auto content = ReadAll(**reader, kMaxSitemapBytes);
  (void)(*reader)->Close();
  return content;
}

// What a run is set up with, from the flags.
struct Run {
  size_t jobs = 4;
  size_t max_documents = 10'000;
  std::optional<Baseline> baseline;
  CheckOptions options;
};

// Checks the flag values before it opens the baseline, so a wrong flag fails without reading a
// file. The baseline and hosts pointers in the options are left for CheckRun::Prepare to set.
Result<Run> PrepareRun(const CheckSettings& s, bool colors) {
  Run run;
  auto jobs = CheckCount(s.jobs, "jobs", 256);
  if (!jobs) return std::unexpected(jobs.error());
  // The shift is done in int64_t, as 40 places are more than a 32-bit int holds; the limit is
  // 1,099,511,627,776.
  auto max_documents = CheckCount(s.max_documents, "max-documents", int64_t{1} << 40);
  if (!max_documents) return std::unexpected(max_documents.error());
  if (!IsFormatName(s.out_type))
    return Fail(fmt::format("invalid argument \"{}\" for \"--out-type\" flag: text, json, sarif, junit or github "
                            "is expected",
                            s.out_type));
  run.jobs = *jobs;
  run.max_documents = *max_documents;
  if (!s.baseline.empty()) {
    auto baseline = Baseline::Load(s.baseline);
    if (!baseline) return std::unexpected(baseline.error());
    run.baseline = std::move(*baseline);
  }
  run.options = CheckOptions{.in_params = s.in_params,
                             .services = s.services,
                             .filter = s.filter,
                             .canonicalize = s.canonicalize,
                             .text_excerpts = s.text_excerpts,
                             .want_text_report = s.out_type == "text",
                             .want_json_messages = s.out_type == "json",
                             .colors = colors ? report::ReportColors::kTerminal : report::ReportColors::kPlain};
  return run;
}

// One checker per worker thread, each with its own compiled filter.
Result<std::vector<DocumentChecker>> MakeCheckers(app::App& app, const CheckOptions& options, size_t jobs) {
  std::vector<DocumentChecker> checkers;
  // The first failure ends the loop and drops the checkers made so far. A worker's number is its
  // index in this vector, so its size has to equal the number of jobs.
  for (size_t i = 0; i < jobs; ++i) {
    auto checker = DocumentChecker::Create(app, options);
    if (!checker) return std::unexpected(checker.error());
    checkers.push_back(std::move(*checker));
  }
  return checkers;
}

// One run of the command, from its flags to its exit status.
class CheckRun {
 public:
  CheckRun(app::App& app, const std::string& version, const CheckSettings& s, const Context& outer)
      : app_(app),
        version_(version),
        s_(s),
        // Web inputs and sitemaps are fetched with the User-Agent of the service's requests.
        ctx_(outer.WithCancelFlag(cancel_)
                 .With(rdfio::kFetchUserAgentContextKey, fmt::format("kelvane/{} (cli)", version))) {}

  Result<> Prepare(const std::vector<std::string>& args);
  Result<> Execute(const std::vector<std::string>& args);
  Result<> Finish();

 private:
  void Deliver(DocumentResult result);
  bool Stopped();

  app::App& app_;
  const std::string& version_;
  const CheckSettings& s_;
  // Declared before ctx_, whose initializer uses it: members are initialised in declaration order,
  // so with the two swapped ctx_ would read a pointer not yet constructed.
  const CancelFlag cancel_ = std::make_shared<std::atomic<bool>>(false);
  const Context ctx_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  Run run_;
  // One limiter for the whole run, passed to the checkers by pointer, so its limit is not
  // multiplied by the number of workers. Declared before checkers_, it outlives them.
  KeyedLimiter hosts_{kPerHost};
  std::vector<DocumentChecker> checkers_;
  std::unique_ptr<document::OutputTarget> target_;
  CountLine line_{STDERR_FILENO};
  // Both are built on line_, and format_ is given pointers to them, so the declaration order
  // matters: members are destroyed in reverse, users before what they use.
  std::optional<BesideCountLine> out_;
  std::optional<BesideCountLine> err_;
  std::unique_ptr<Format> format_;
  std::optional<InputWalker> inputs_;
  Summary summary_;
  BaselineWriter written_;
  std::optional<Error> output_error_;
  size_t started_ = 0;
  bool reported_ = false;  // some text report was written
};

Result<> CheckRun::Prepare(const std::vector<std::string>& args) {
  const bool colors = s_.out.empty() && s_.out_type == "text" && app_.StdoutTakesColor();
  auto run = PrepareRun(s_, colors);
  if (!run) return std::unexpected(run.error());
  run_ = std::move(*run);
  // Taken after the move above, because the pointer refers to the optional inside run_; set in
  // PrepareRun it would point into a Run that is gone.
  if (run_.baseline) run_.options.baseline = &*run_.baseline;
  run_.options.hosts = &hosts_;
  // A bad filter fails before anything is read or sent.
  auto checkers = MakeCheckers(app_, run_.options, run_.jobs);
  if (!checkers) return std::unexpected(checkers.error());
  checkers_ = std::move(*checkers);
  // Asked after the flags are checked, so a wrong flag is reported first even with no input. The
  // message is written here; the error returned carries the exit status.
  if (args.empty() && s_.sitemaps.empty()) {
    (void)app_.Stderr().Write("check: no input given: name files, folders, URLs, @FILE, - or --sitemap\n");
    return Fail(Error::CleanExit(app::kExitNotChecked));
  }
  // Opened last among the steps that can fail, so a wrong flag, baseline or filter ends the
  // command before the output target is touched.
  auto target = document::OutputTarget::Open(app_, s_.out);
  if (!target) return std::unexpected(target.error());
  target_ = std::move(*target);
  out_.emplace(target_->Stream(), line_);
  err_.emplace(app_.Stderr(), line_);
  std::error_code cwd_error;
  format_ = NewFormat(s_.out_type, FormatSetup{.out = &*out_,
                                               .errors = &*err_,
                                               .version = version_,
                                               .working_directory = std::filesystem::current_path(cwd_error).string(),
                                               .baseline = run_.baseline.has_value()});
  return {};
}

void CheckRun::Deliver(DocumentResult result) {
  // After SIGINT, what is still delivered was cut short by it: it is not a finding.
  if (g_interrupted.load()) return;
  summary_.Add(result);
  if (run_.baseline) run_.baseline->Tally(result);
  if (!s_.write_baseline.empty()) written_.Add(result);
  if (!result.text_report.empty()) reported_ = true;
  // Keeps the first output error, which also makes Stopped return true; a later one would hide the
  // cause. Documents that still arrive are counted as before.
  if (auto w = format_->Document(result); !w && !output_error_) output_error_ = w.error();
  line_.Show(summary_.checked + summary_.failed, started_);
}

bool CheckRun::Stopped() { return g_interrupted.load() || output_error_.has_value(); }

// Prepare must have succeeded, since format_ and checkers_ come from it. An interrupted run still
// returns success, which is what lets Finish print the summary of the documents checked so far.
Result<> CheckRun::Execute(const std::vector<std::string>& args) {
  inputs_.emplace(InputSources{.args = args,
                               .sitemaps = s_.sitemaps,
                               .max_sitemap_documents = run_.max_documents,
                               .read = [this](const std::string& name) { return ReadWhole(app_, ctx_, name); }});
  if (auto begun = format_->Begin(); !begun) return Fail(begun.error().Wrap("output"));
  // Starts after Begin and ends with this function, so SIGINT has its previous effect again while
  // Finish writes the summary.
  const InterruptScope interrupt_scope(*cancel_);
  RunChecks(*inputs_, ScheduleOptions{.jobs = run_.jobs,
                                      .check = [this](size_t worker, const Input& input) {
                                        // Worker numbers must stay below run_.jobs, the size of
                                        // checkers_; with a checker per worker, no two workers
                                        // share a compiled filter.
                                        return checkers_[worker].Check(ctx_, input);
                                      },
                                      .started = [this] { ++started_; },
                                      .deliver = [this](DocumentResult result) { Deliver(std::move(result)); },
                                      .stopped = [this] { return Stopped(); }});
  line_.Erase();
  summary_.interrupted = g_interrupted.load();
  return {};
}

// Completes the report and settles the exit status. An output error comes first and suppresses
// both the summary and the new baseline; after those, an interruption outranks the status computed
// from the documents.
Result<> CheckRun::Finish() {
  summary_.warnings_said = inputs_->Warnings();
  if (run_.baseline) summary_.fixed = run_.baseline->Fixed();
  summary_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (!output_error_) {
    if (auto w = format_->End(summary_); !w) output_error_ = w.error();
  }
  if (output_error_) return Fail(output_error_->Wrap("output"));
  // The summary follows a text report on standard output, after an empty line.
  const bool on_stderr = SummaryOnStderr(s_.out_type);
  OutputStream& summary_out = on_stderr ? app_.Stderr() : app_.Stdout();
  // With --out the report went elsewhere, and with no report written there is nothing to set
  // apart, so neither case gets an empty line.
  const bool gap = !on_stderr && s_.out.empty() && reported_;
  (void)summary_out.Write((gap ? "\n" : "") + summary_.Text());
  // An interrupted run may have seen just part of the documents; writing its findings would
  // replace a full baseline with a partial one.
  if (!s_.write_baseline.empty() && !summary_.interrupted) {
    if (auto w = written_.Write(s_.write_baseline); !w) return std::unexpected(w.error());
  }
  // By shell convention the status is 128 plus the signal number: SIGINT is 2, so 130.
  if (summary_.interrupted) return Fail(Error::CleanExit(app::ExitStatusForSignal(SIGINT)));
  const int status = summary_.ExitStatus();
  return status == 0 ? Result<>() : Fail(Error::CleanExit(status));
}

Result<> RunCheck(app::App& app, const std::string& version, const CheckSettings& s, const Context& ctx,
                  const std::vector<std::string>& args) {
  CheckRun run(app, version, s, ctx);
  if (auto prepared = run.Prepare(args); !prepared) return prepared;
  if (auto executed = run.Execute(args); !executed) return executed;
  return run.Finish();
}

}  // namespace

std::unique_ptr<command::Command> NewCheckCommand(app::App& app, std::string version) {
  auto cmd = std::make_unique<command::Command>();
  // Shared with the run lambda below, which keeps the struct alive for as long as the command
  // holds it: the flags are given bare pointers into it.
  auto settings = std::make_shared<CheckSettings>();
  cmd->use = "check [INPUT...]";
  cmd->short_desc = "Validate many documents and summarise the results.";
  cmd->long_desc =
      "Validate many documents and summarise the results.\n"
      "\n"
      "Each INPUT is a file, a folder (walked for .html, .htm, .xhtml, .jsonld, .json, .ttl,\n"
      ".nt and .nq files, each also with .gz; hidden folders are skipped), an http(s) URL,\n"
      "@FILE (one input per line; blank lines and # comments are skipped) or - (such a list\n"
      "on standard input). --sitemap adds the pages of a sitemap or sitemap index. Each\n"
      "document is checked as [validate] checks it alone, several at a time (--jobs); the\n"
      "results come in input order, followed by a summary.\n"
      "\n"
      "Exit status: 0 when no document has an ERROR or FATAL message (after --filter, and\n"
      "not counting those of the --baseline), 1 when one has, 2 when a document could not\n"
      "be checked (after all others were), 130 when interrupted.";
  cmd->example =
      "  # Check a site's pages and fail on errors.\n"
      "  kelvane check site/\n"
      "\n"
      "  # Report for GitHub code scanning.\n"
      "  kelvane check --out-type sarif -o results.sarif site/\n"
      "\n"
      "  # Check the pages of a sitemap, eight at a time.\n"
      "  kelvane check --jobs 8 --sitemap https://" KELVANE_EXAMPLE_HOST "/sitemap.xml";
  cmd->man_sections = {document::FilterManSection()};
  auto& flags = cmd->Flags();
  flags.StringArray(&settings->in_params, "in-param-io", 0, "I/O Read Parameters.").Hidden();
  flags.Bool(&settings->canonicalize, "canonicalize", 0, false, "Enable canonicalization for deterministic output.");
  flags.StringArray(&settings->services, "service", 0, "Additional services for processing data.")
      .CompletionValues({{"google-seo-hints", "Rich-result hints for Google Search"},
                         {"yandex-seo-hints", "Rich-result hints for Yandex Search"}});
  flags.String(&settings->filter, "filter", 0, "", "Filter output messages using a CEL expression.");
  flags.Bool(&settings->text_excerpts, "text-excerpts", 0, false, "Show source excerpts for messages in text output.");
  flags.Int(&settings->jobs, "jobs", 0, 4, "Documents checked at once.");
  flags.String(&settings->out_type, "out-type", 0, "text", "Output format (text, json, sarif, junit, github).")
      .CompletionValues({{"text", "The validate report of each document (default)"},
                         {"json", "One JSON object with every document"},
                         {"sarif", "SARIF 2.1.0, for code scanning"},
                         {"junit", "JUnit XML, one test case per document"},
                         {"github", "GitHub Actions workflow commands"}});
  flags.String(&settings->out, "out", 'o', "", "Output target (default stdout).").CompletesFiles();
  flags.StringArray(&settings->sitemaps, "sitemap", 0, "Check the pages of a sitemap (URL or file).").CompletesFiles();
  flags.Int(&settings->max_documents, "max-documents", 0, 10'000, "Pages taken from sitemaps at most.");
  flags.String(&settings->baseline, "baseline", 0, "", "Findings of this baseline file are known, not counted.")
      .CompletesFiles();
  flags.String(&settings->write_baseline, "write-baseline", 0, "", "Write the run's findings as a baseline file.")
      .CompletesFiles();
  // `app` is captured by reference and must outlive the command. `version` is moved into the
  // lambda, and CheckRun refers to that copy for the length of the run.
  cmd->run = [&app, settings, version = std::move(version)](command::Command&, const Context& ctx,
                                                             const std::vector<std::string>& args) {
    return RunCheck(app, version, *settings, ctx, args);
  };
  return cmd;
}

}  // namespace kelvane::check
