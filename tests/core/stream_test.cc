#include "core/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace kelvane {
namespace {

// Hands out `data` in pieces of at most `step` bytes and claims `hint` bytes remain.
class Trickle final : public InputStream {
 public:
  Trickle(std::string data, size_t step, std::optional<uint64_t> hint)
      : data_(std::move(data)), step_(step), hint_(hint) {}
  Result<size_t> Read(std::span<char> buffer) override {
    // Once the data is used up this gives 0, which is the end of the stream to the reader. A step
    // of 0 would look the same, so rows need a positive one.
    size_t n = std::min({buffer.size(), step_, data_.size() - pos_});
    std::memcpy(buffer.data(), data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  // The claim stays the same however much has been read, so even the exact hint is out of date
  // after the first read.
  std::optional<uint64_t> RemainingSizeHint() const override { return hint_; }

 private:
  std::string data_;
  size_t step_;
  size_t pos_ = 0;
  std::optional<uint64_t> hint_;
};

TEST(ReadAll, TheHintSizesTheBufferButNeverDecidesTheEnd) {
  std::string data(300000, 'x');
  // The letters change with the position, so a block stored in the wrong place shows up even when
  // the length is right.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  struct Case {
    std::string name;
    size_t step;
    std::optional<uint64_t> hint;
  };
  const std::vector<Case> cases = {
      {"exact hint", 1 << 20, data.size()},
      {"no hint, small reads", 1000, std::nullopt},
      {"hint too small", 4096, 10},
      {"hint too large", 4096, 10 * data.size()},
      {"zero hint", 70000, 0},
      {"no hint, reads across many blocks", 65537, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Trickle in(data, c.step, c.hint);
    auto got = ReadAll(in);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, data);
  }
  Trickle empty("", 10, 0);
  EXPECT_EQ(ReadAll(empty).value(), "");
}

// More than can be held is a clear error as soon as it is known, not a failure later on.
TEST(ReadAll, PastTheLimitIsAnError) {
  struct Case {
    std::string name;
    std::optional<uint64_t> hint;
    uint64_t limit;
    std::string want;  // empty: the data comes back whole
  };
  const std::string data(200000, 'z');
  // The limit itself is still allowed. In the last row Trickle could hand over all 200000 bytes at
  // once, so the 65536 in the message shows that ReadAll gave up early instead of making room for
  // the hinted size.
  const std::vector<Case> cases = {
      {"at the limit", std::nullopt, 200000, ""},
      {"one byte over", std::nullopt, 199999, "too large to hold in memory (200000 bytes read)"},
      {"hinted size over the limit", data.size(), 1000, "too large to hold in memory (65536 bytes read)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Trickle in(data, 1 << 20, c.hint);
    auto got = ReadAll(in, c.limit);
    if (c.want.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, data);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message(), c.want);
    }
  }
}

// Standard streams and --out files report a failed write in the system's words alone; the
// streams given a path (resource writers, the convert tool's file) name it.
TEST(FdOutput, AFailedWriteNamesThePathOnlyWhenGivenOne) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Case {
    std::string name;
    FdOutput out;
    std::string want;
  };
  const Case cases[] = {
      {"no path", FdOutput(fd), "write: No space left on device"},
      {"with a path", FdOutput(fd, "/dev/full"), "write /dev/full: no space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FdOutput out = c.out;
    auto written = out.Write("x");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), c.want);
  }
  ::close(fd);
}

}  // namespace
}  // namespace kelvane
