// Rich-result features as data. A search service's table lists its features; each feature
// names its status, its guide page and the dates it was read, which items trigger it and
// where they must sit, and its rules over property paths. The tables are meant to be held
// against the guides line by line; check_features.cc applies them to a document's nodes.
//
// The small languages of the tables:
//   types   "Event+" is Event and its subtypes, "Article" that type alone; "A&B" asks for both
//           types on one item (co-typing), "A&!B" for A without B; alternatives are separated
//           by spaces.
//   at      where a triggering item sits: "top" (an item no other item refers to), "main" (the
//           mainEntity of a top-level item), "any" (anywhere); or "TYPES > path", the values at
//           `path` of a top-level item of TYPES, such as "ItemList > itemListElement.item".
//           Several places are separated by ";".
//   paths   property names of schema.org joined by dots, from the triggering item:
//           "offers.priceSpecification.price". "a|b" is satisfied by either; a rule's text may
//           hold several paths separated by spaces, each a rule of its own. A path is checked
//           on every value its parent path reaches ("location.address": every location has an
//           address); where the parent has no value the rule has nothing to check, so each
//           level that is itself required has its own row.
//   when    a condition on the node that must hold the property (the value of the parent
//           path): "p" (p has a value), "!p" (it has none), "p=A|B" (a value of p is A or B,
//           by text or by the local name of a schema.org IRI), "!p=A|B", and "@T|U" (the node
//           is typed T or U, not a subtype). Paths in a condition are relative to that node.
#pragma once

#include <span>
#include <string_view>

namespace kelvane::vocab::features {

enum class Status { kActive, kLimited, kBeta, kRetired };

// What a rule asks.
enum class Check {
  kRequired,     // the path has a value (else an ERROR, and the item is blocked)
  kRecommended,  // the path has a value (else named in the item's one WARNING)
  kAtLeast,      // the path has at least `min` values
  kValue,        // each value at the path has the form `form`
};

enum class Form {
  kNone,
  kPrice,          // a number written with a dot ("59.90"), 0 allowed
  kPositivePrice,  // the same, above 0
  kCurrency,       // an ISO 4217 code ("EUR")
  kCountry,        // an ISO 3166-1 alpha-2 code ("DE")
  kRegion,         // alpha-2 or alpha-3 country codes, one or more
  kDate,           // an ISO 8601 date or date-time ("2026-05-17" or "2026-05-17T19:00:00+02:00")
  kZonedDateTime,  // a date-time with its time zone, or a date alone
  kDuration,       // an ISO 8601 duration ("PT15M")
  kInteger,
  kNumber,
  kGtin,        // 8, 12, 13 or 14 digits (as the property's name says) with a valid check digit
  kRating,      // ratingValue within worstRating..bestRating of the same node (1..5 by default)
  kPositions,   // the list items' `position`s are 1..n without gaps or repeats
  kOneOf,       // the text, or the local name of a schema.org IRI, is one of `values`
  kContains,    // the text contains `values`
  kLength,      // the text has `min` to `max` characters
};

struct Rule {
  Check check = Check::kRequired;
  std::string_view paths;
  std::string_view when;
  Form form = Form::kNone;
  bool blocks = true;            // a kValue or kAtLeast finding: an ERROR that blocks, else a WARNING
  unsigned min = 0, max = 0;     // kAtLeast, kLength
  std::string_view values;       // kOneOf (separated by "|"), kContains
};

constexpr Rule Req(std::string_view paths, std::string_view when = {}) { return {Check::kRequired, paths, when}; }
constexpr Rule Rec(std::string_view paths, std::string_view when = {}) {
  return {Check::kRecommended, paths, when};
}
constexpr Rule AtLeast(unsigned n, std::string_view path, std::string_view when = {}) {
  return {Check::kAtLeast, path, when, Form::kNone, true, n};
}
// A value rule; `blocks` makes a wrong value an ERROR that blocks the feature.
constexpr Rule Value(std::string_view paths, Form form, bool blocks = true, std::string_view when = {}) {
  return {Check::kValue, paths, when, form, blocks};
}
constexpr Rule OneOf(std::string_view paths, std::string_view values, bool blocks = true) {
  return {Check::kValue, paths, {}, Form::kOneOf, blocks, 0, 0, values};
}
constexpr Rule Contains(std::string_view paths, std::string_view text) {
  return {Check::kValue, paths, {}, Form::kContains, true, 0, 0, text};
}
constexpr Rule Length(std::string_view paths, unsigned min, unsigned max, bool blocks = true) {
  return {Check::kValue, paths, {}, Form::kLength, blocks, min, max};
}

struct Feature {
  std::string_view name;     // "Product snippet"
  Status status = Status::kActive;
  std::string_view note;     // the limit of a limited or beta feature; the date a retired one ended
  std::string_view guide;    // the guide page (or the announcement of a retirement)
  std::string_view updated;  // the guide's "last updated" date as read
  std::string_view checked;  // when this row was last held against the guide
  std::string_view types;
  std::string_view at;
  std::string_view when;     // a condition on the triggering item itself, or empty
  std::span<const Rule> rules;
};

struct Service {
  std::string_view name;   // "service/google-seo-hints"
  std::string_view label;  // the search service's name in descriptions: "Google"
  std::span<const Feature> features;
};

const Service& Google();
const Service& Yandex();

// The service named "service/NAME-seo-hints", "NAME-seo-hints" or "NAME" (google, yandex).
const Service* FindService(std::string_view name);

}  // namespace kelvane::vocab::features
