/*
 * Runs the file manager's readers and writers against real files, directories and redirected
 * standard descriptors. A test usually prepares a TempDir, opens a name through Open or
 * NewFileManager, and compares identity, bytes and error text with literal expectations. Standard
 * descriptors, the working directory and the umask belong to the whole process, so the tests that
 * change them also put them back. RedirectFd does this for descriptors by scope, which lets a test
 * close a reader or writer and then ask whether the standard descriptor is still open.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "rdfio/file_resource.h"
#include "test_util.h"

namespace kelvane::rdfio {
namespace {

using test_util::Gunzip;
using test_util::Gzip;
using test_util::IsGzip;
using test_util::ReadToEnd;
using test_util::Slurp;
using test_util::TempDir;

// Points a standard descriptor at a file for the test's duration.
class RedirectFd {
 public:
  // The duplicate is taken before dup2 replaces fd, so saved_ keeps the original stream alive for
  // the destructor.
  RedirectFd(int fd, const std::string& path, int flags) : fd_(fd), saved_(::dup(fd)) {
    // The mode counts only when flags include O_CREAT. Once dup2 has made fd refer to the file, f
    // is a spare handle and is closed.
    int f = ::open(path.c_str(), flags, 0644);
    ::dup2(f, fd);
    ::close(f);
  }
  // dup2 closes whatever fd_ refers to by now and puts the original stream back in one step.
  ~RedirectFd() {
    ::dup2(saved_, fd_);
    ::close(saved_);
  }

 private:
  int fd_;
  int saved_;
};

// F_GETFD only reads the descriptor's flags, so the probe consumes no data and moves no offset.
bool FdOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

Result<std::unique_ptr<Reader>> Open(const std::string& name, std::vector<std::string> params = {}) {
  return NewFileManager()->OpenReader(Context{}, ReaderOptions{.name = name, .params = std::move(params)});
}

class StdinNames : public ::testing::TestWithParam<std::string> {};

TEST_P(StdinNames, ReadStandardInputAndLeaveItOpen) {
  TempDir dir;
  // Declared after dir, so the redirect is undone before dir is destroyed. The stored bytes are
  // gzip and the expected text is plain, which shows that the default filter applies to standard
  // input too.
  RedirectFd in(STDIN_FILENO, dir.File("stdin-data", Gzip("from stdin")), O_RDONLY);
  auto r = Open(GetParam());
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ((*r)->GetIRI().String(), "file:///dev/stdin");
  EXPECT_EQ((*r)->GetFileName(), "stdin");
  EXPECT_EQ((*r)->GetMediaType(), std::nullopt);
  EXPECT_EQ(ReadToEnd(**r), "from stdin");
  EXPECT_TRUE((*r)->Close());
  EXPECT_TRUE(FdOpen(STDIN_FILENO));
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so these spellings
// get no name generator and run under their index.
INSTANTIATE_TEST_SUITE_P(Names, StdinNames, ::testing::Values("", "-", "file://", "file://-"));

TEST(FileReader, DeviceStdinIsAFileOfItsOwn) {
  TempDir dir;
  RedirectFd in(STDIN_FILENO, dir.File("stdin-data", "abc"), O_RDONLY);
  // Spelling out the device path must give the same IRI and file name as the short aliases, and
  // closing this reader must likewise leave descriptor 0 open.
  auto r = Open("file:///dev/stdin");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ((*r)->GetIRI().String(), "file:///dev/stdin");
  EXPECT_EQ((*r)->GetFileName(), "stdin");
  EXPECT_EQ(ReadToEnd(**r), "abc");
  EXPECT_TRUE((*r)->Close());
  EXPECT_TRUE(FdOpen(STDIN_FILENO));
}

// A failed open returns no reader, so the manager's own error path is what must keep its hands off
// descriptor 0.
TEST(FileReader, UnknownFilterOnStdinClosesNothing) {
  auto r = Open("-", {"filter=xz"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "unknown filter \"xz\"");
  EXPECT_TRUE(FdOpen(STDIN_FILENO));
}

TEST(FileReader, PathsAndTheirIdentity) {
  TempDir dir;
  // A relative file that is called stdin must be read from disk after the chdir below, not be
  // taken for standard input.
  dir.File("stdin", "relative stdin");
  std::string abs = dir.File("a.html", "abs");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  struct Case {
    std::string name, iri, file_name, content;
  };
  for (const Case& c : {Case{"stdin", "file://stdin", "stdin", "relative stdin"},
                        Case{"file://stdin", "file://stdin", "stdin", "relative stdin"},
                        Case{"file://" + abs, "file://" + abs, "a.html", "abs"},
                        Case{abs, "file://" + abs, "a.html", "abs"},
                        Case{dir.path() + "//a.html", "file://" + dir.path() + "//a.html", "a.html", "abs"}}) {
    auto r = Open(c.name);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ((*r)->GetIRI().String(), c.iri);
    EXPECT_EQ((*r)->GetFileName(), c.file_name);
    EXPECT_EQ(ReadToEnd(**r), c.content);
    EXPECT_TRUE((*r)->Close());
  }
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST(FileReader, OpenErrorsNameThePath) {
  TempDir dir;
  for (const std::string& name : {dir.path() + "/missing", std::string("FILE:///tmp/x"), std::string("ftp://host/x")}) {
    auto r = Open(name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "open " + name + ": no such file or directory");
  }
}

TEST(FileReader, DirectoryFailsAtFirstRead) {
  TempDir dir;
  for (std::string filter : {"auto", "none"}) {
    // A directory can be opened read-only and fails only when read. With auto and none that error
    // has to wait for the caller's first read.
    auto r = Open(dir.path(), {"filter=" + filter});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(ReadToEnd(**r), "|ERR|read " + dir.path() + ": is a directory");
  }
  // The gzip filter needs a header before the open can succeed, so the same read error appears at
  // open, behind the filter's prefix.
  auto g = Open(dir.path(), {"filter=gzip"});
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().message(), "filter[=gzip]: read " + dir.path() + ": is a directory");
}

TEST(FileReader, MagicBytesAreReplayed) {
  TempDir dir;
  std::string long_text(3000, 'x');
  // Index 1023 is the last byte of a 1024-byte peek, so a window cut or shifted by one no longer
  // ends in 'y'.
  long_text[1023] = 'y';
  struct Case {
    std::string content, magic, all;
  };
  for (const Case& c : {Case{"0123456789", "0123456789", "0123456789"}, Case{"", "", ""},
                        Case{long_text, long_text.substr(0, 1024), long_text},
                        Case{Gzip("decoded"), "decoded", "decoded"}}) {
    auto r = Open(dir.File("f", c.content));
    ASSERT_TRUE(r);
    auto magic = (*r)->GetMagicBytes();
    // An empty file gives no value at all, rather than an empty one.
    EXPECT_EQ(magic.has_value(), !c.magic.empty());
    EXPECT_EQ(magic.value_or(""), c.magic);
    EXPECT_EQ((*r)->GetMagicBytes(), magic) << "later calls return the same bytes";
    // Peeking must not consume: of the 3000 bytes, the 1024 already seen come out again, followed
    // by the other 1976.
    EXPECT_EQ(ReadToEnd(**r), c.all);
  }
}

TEST(FileReader, ConcurrentPeeksShareOneRead) {
  TempDir dir;
  auto r = Open(dir.File("f", std::string(5000, 'z')));
  ASSERT_TRUE(r);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so no lock is needed, and the joins make the writes
  // visible before the comparison.
  std::vector<const char*> seen(4);
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = (*r)->GetMagicBytes()->data(); });
  for (auto& t : threads) t.join();
  // Equal addresses show that the threads share one buffer, which equal text would not prove.
  for (const char* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(ReadToEnd(**r).size(), 5000u);
}

TEST(FileReader, TeesSeeStoredAndDecodedBytes) {
  TempDir dir;
  std::string stored = Gzip("0123456789");
  std::string option_tee, added_tee;
  StringOutput option_sink(option_tee), added_sink(added_tee);
  auto r = NewFileManager()->OpenReader(Context{}, ReaderOptions{.name = dir.File("f", stored), .tee = &option_sink});
  ASSERT_TRUE(r);
  // Four decoded bytes are taken before the second tee is added, so that tee misses "0123" and
  // starts at "4".
  char buf[4];
  ASSERT_EQ((*r)->Read(buf).value(), 4u);
  (*r)->AddTee(added_sink);
  EXPECT_EQ(ReadToEnd(**r), "456789");
  EXPECT_EQ(option_tee, stored) << "the option's tee gets the bytes as stored";
  EXPECT_EQ(added_tee, "456789") << "AddTee gets decoded bytes from then on";
}

TEST(FileWriter, CreatesWithMode0644AndTruncates) {
  TempDir dir;
  std::string path = dir.File("out.json", "old content that is longer");
  ::chmod(path.c_str(), 0600);
  // With an empty mask the file gets exactly the mode the writer asks for. Under the common mask
  // 022, a request for 0666 would also end as 0644 and hide the difference.
  mode_t old_mask = ::umask(0);
  std::string fresh = dir.path() + "/fresh.json";
  auto w = NewFileManager()->OpenWriter(Context{}, WriterOptions{.name = fresh});
  auto t = NewFileManager()->OpenWriter(Context{}, WriterOptions{.name = "file://" + path});
  ::umask(old_mask);
  ASSERT_TRUE(w && t);
  EXPECT_EQ((*w)->GetIRI().String(), "file://" + fresh);
  EXPECT_EQ((*w)->GetFileName(), "fresh.json");
  ASSERT_TRUE((*t)->Write("new"));
  ASSERT_TRUE((*w)->Close() && (*t)->Close());
  struct stat st{};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The old content is longer than "new", so an open without truncation would leave its tail in
  // the file.
  EXPECT_EQ(Slurp(path), "new");
}

TEST(FileWriter, BuffersUntilCloseAndTeesStoredBytes) {
  TempDir dir;
  std::string path = dir.path() + "/out.gz";
  std::string tee;
  StringOutput sink(tee);
  auto w = NewFileManager()->OpenWriter(Context{}, WriterOptions{.name = path, .tee = &sink});
  ASSERT_TRUE(w);
  ASSERT_TRUE((*w)->Write("small"));
  // The file exists from the open on, but the five bytes are still buffered.
  EXPECT_EQ(Slurp(path), "");
  ASSERT_TRUE((*w)->Close());
  EXPECT_EQ(Gunzip(Slurp(path)), "small");
  EXPECT_EQ(tee, Slurp(path));
  EXPECT_FALSE((*w)->Write("late"));
}

TEST(FileWriter, StandardOutputIsFlushedAndLeftOpen) {
  TempDir dir;
  std::string path = dir.path() + "/captured.gz";
  {
    // The inner scope gives standard output back before the captured file is examined, so later
    // test messages go to the real stream.
    RedirectFd out(STDOUT_FILENO, path, O_WRONLY | O_CREAT | O_TRUNC);
    for (std::string name : {"", "-", "file://-"}) {
      auto w = NewFileManager()->OpenWriter(Context{}, WriterOptions{.name = name});
      ASSERT_TRUE(w);
      EXPECT_EQ((*w)->GetIRI().String(), "file:///dev/stdout");
      EXPECT_EQ((*w)->GetFileName(), "stdout");
      ASSERT_TRUE((*w)->Write(name + ";"));
      ASSERT_TRUE((*w)->Close());
    }
    EXPECT_TRUE(FdOpen(STDOUT_FILENO));
  }
  std::string got = Slurp(path);
  // The .gz suffix belongs to the file behind the descriptor, not to the name that was opened, so
  // it must not switch compression on.
  EXPECT_FALSE(IsGzip(got));
  EXPECT_EQ(got, ";-;file://-;");
}

TEST(FileWriter, CreateErrorNamesThePath) {
  auto w = NewFileManager()->OpenWriter(Context{}, WriterOptions{.name = "/nonexistent-dir/x"});
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message(), "open /nonexistent-dir/x: no such file or directory");
}

}  // namespace
}  // namespace kelvane::rdfio
