/*
 * Checks how a list of resource managers settles on an answer, and how IRI terms compare. The list
 * asks its managers in order and moves on only when one returns ErrUnsupportedResource itself; an
 * error that wraps it ends the search. Answering supplies fixed errors and counts its calls, which
 * shows who was asked.
 */
#include <gtest/gtest.h>

#include "rdfio/file_resource.h"
#include "rdfio/resource.h"

namespace kelvane::rdfio {
namespace {

// A manager that answers every request with a fixed error and counts the calls.
class Answering final : public ResourceManager {
 public:
  explicit Answering(Error e) : error_(std::move(e)) {}
  Result<std::unique_ptr<Reader>> OpenReader(const Context&, const ReaderOptions&) override {
    ++calls;
    return Fail(error_);
  }
  Result<std::unique_ptr<Writer>> OpenWriter(const Context&, const WriterOptions&) override {
    ++calls;
    return Fail(error_);
  }
  int calls = 0;

 private:
  Error error_;
};

TEST(ResourceManagerList, EmptyListDeclines) {
  ResourceManagerList list({});
  auto r = list.OpenReader(Context{}, {});
  auto w = list.OpenWriter(Context{}, {});
  ASSERT_FALSE(r);
  ASSERT_FALSE(w);
  // The empty list returns the bare sentinel, the same answer that makes a list move on to its
  // next manager.
  EXPECT_TRUE(r.error().IsExactly(ErrUnsupportedResource));
  EXPECT_EQ(w.error().message(), "resource not supported");
}

TEST(ResourceManagerList, OnlyTheBareSentinelMovesOn) {
  auto decline = std::make_shared<Answering>(Error(ErrUnsupportedResource));
  auto wrapped = std::make_shared<Answering>(Error(ErrUnsupportedResource).Wrap("web"));
  auto last = std::make_shared<Answering>(Error("unreached"));
  // The first manager is passed over, the second ends the search with its own text, and the third
  // must stay at zero calls.
  ResourceManagerList list({decline, wrapped, last});
  auto r = list.OpenReader(Context{}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "web: resource not supported");
  EXPECT_EQ(decline->calls, 1);
  EXPECT_EQ(last->calls, 0);

  // The file manager's error is not the sentinel, so it comes back unchanged.
  auto w = ResourceManagerList({decline, NewFileManager()}).OpenWriter(Context{}, {.name = "/nonexistent-dir/x"});
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message(), "open /nonexistent-dir/x: no such file or directory");
}

class OtherTerm final : public Term {
 public:
  bool TermEquals(const Term&) const override { return false; }
  TermKind GetTermKind() const override { return static_cast<TermKind>(2); }
};

// Nothing is normalised, so the case of the scheme and a trailing slash both make a difference.
TEST(IRI, EqualityIsByteForByte) {
  EXPECT_TRUE(IRI("http://a/b").TermEquals(IRI("http://a/b")));
  EXPECT_FALSE(IRI("http://a/b").TermEquals(IRI("HTTP://a/b")));
  EXPECT_FALSE(IRI("http://a/b").TermEquals(IRI("http://a/b/")));
  EXPECT_FALSE(IRI("x").TermEquals(OtherTerm()));
  EXPECT_EQ(IRI("x").GetTermKind(), TermKind::kIRI);
}

}  // namespace
}  // namespace kelvane::rdfio
