/*
 * Decides whether a single text has the form a rule asks for, and words what was expected when it
 * does not. HasForm and Expected switch over the same forms and must be kept in step, since one
 * judges the value and the other explains the verdict. Codes are looked up in sorted string
 * tables, GTINs by their check digit, and prices and numbers by strict parsing of the whole text.
 * Nothing here keeps state.
 */
#include "vocab/features/forms.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "core/strings.h"
#include "vocab/lexical.h"

namespace kelvane::vocab::features {

namespace {

// Sorted codes separated by spaces, each `width` letters: a binary search over the text.
bool InCodeList(std::string_view list, std::string_view code, size_t width) {
  // Rejecting other lengths first keeps the search to whole codes. The comparison is by bytes, so
  // "eur" is not found.
  if (code.size() != width) return false;
  // The last code has no space after it, hence the + 1: "AD AE" is 5 characters long, and (5 + 1)
  // / 3 gives 2 codes. A doubled space or a code out of order in a table would break the search.
  size_t lo = 0, hi = (list.size() + 1) / (width + 1);
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    std::string_view at = list.substr(mid * (width + 1), width);
    if (at == code) return true;
    if (at < code) lo = mid + 1;
    else hi = mid;
  }
  return false;
}

// The active codes of ISO 4217 (the funds and precious-metal codes included, the testing
// and "no currency" codes left out).
constexpr std::string_view kCurrencies =
    "AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BOV BRL BSD BTN BWP BYN BZD "
    "CAD CDF CHE CHF CHW CLF CLP CNY COP COU CRC CUC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB EUR FJD FKP GBP "
    "GEL GHS GIP GMD GNF GTQ GYD HKD HNL HTG HUF IDR ILS INR IQD IRR ISK JMD JOD JPY KES KGS KHR KMF KPW KRW "
    "KWD KYD KZT LAK LBP LKR LRD LSL LYD MAD MDL MGA MKD MMK MNT MOP MRU MUR MVR MWK MXN MXV MYR MZN NAD NGN "
    "NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR SBD SCR SDG SEK SGD SHP SLE SLL "
    "SOS SRD SSP STN SVC SYP SZL THB TJS TMT TND TOP TRY TTD TWD TZS UAH UGX USD USN UYI UYU UYW UZS VED VES "
    "VND VUV WST XAF XAG XAU XBA XBB XBC XBD XCD XCG XDR XOF XPD XPF XPT XSU XUA YER ZAR ZMW ZWG ZWL";

// ISO 3166-1 alpha-2.
constexpr std::string_view kCountries =
    "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV BW "
    "BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI "
    "FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN "
    "IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME "
    "MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF "
    "PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV "
    "SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE "
    "YT ZA ZM ZW";

// An empty text is not a number here. ParsePrice relies on this to refuse "5." and ".50".
bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for an empty text, unlike AllDigits; the caller checks for a length of 3 first.
bool AllUpper(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// "gtin13" asks for 13 digits; "gtin" for any GTIN length.
unsigned GtinDigits(std::string_view property) {
  unsigned n = 0;
  // Skips the four letters of "gtin" and reads what follows. from_chars leaves `n` alone when it
  // finds no digits, so plain "gtin" gives 0. The min keeps the start inside a shorter name.
  std::from_chars(property.data() + std::min<size_t>(4, property.size()), property.data() + property.size(), n);
  return n;
}

// Country codes separated by spaces or commas, each alpha-2 or three capitals.
bool IsRegionList(std::string_view s) {
  // Stays false for a text that is empty or holds nothing but separators, so such a list is
  // refused.
  bool any = false;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find_first_of(" ,", pos);
    if (end == std::string_view::npos) end = s.size();
    std::string_view code = s.substr(pos, end - pos);
    // The comma and the space of "US, CA" leave an empty piece between them, which is skipped.
    // Three-letter codes are not looked up; three capitals are enough.
    if (!code.empty()) {
      if (!IsCountryCode(code) && !(code.size() == 3 && AllUpper(code))) return false;
      any = true;
    }
    pos = end + 1;
  }
  return any;
}

std::string Listed(std::string_view values) {
  std::string out;
  size_t pos = 0, n = 0;
  const size_t count = static_cast<size_t>(std::count(values.begin(), values.end(), '|')) + 1;
  while (pos <= values.size()) {
    size_t end = std::min(values.find('|', pos), values.size());
    // `n + 1 == count` holds at the last value, so "A|B|C" is joined as A, B or C.
    if (n > 0) out += n + 1 == count ? " or " : ", ";
    out += Quote(values.substr(pos, end - pos));
    ++n;
    // After the last value this moves one past the size, which ends the loop. The <= in its
    // condition lets an empty value at the end be listed too.
    pos = end + 1;
  }
  return out;
}

}  // namespace

bool IsCurrencyCode(std::string_view s) { return InCodeList(kCurrencies, s, 3); }
bool IsCountryCode(std::string_view s) { return InCodeList(kCountries, s, 2); }

bool IsGtin(std::string_view s, unsigned digits) {
  if (!AllDigits(s)) return false;
  // With `digits` 0 the four GTIN lengths are accepted; otherwise the length must match exactly.
  if (digits != 0 ? s.size() != digits : !(s.size() == 8 || s.size() == 12 || s.size() == 13 || s.size() == 14))
    return false;
  // Weights run 3, 1, 3, 1 from the digit left of the check digit. For "96385074" that is 21 + 0 +
  // 15 + 8 + 9 + 6 + 27 = 86, and the check digit must be 4.
  unsigned sum = 0;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const unsigned d = static_cast<unsigned>(s[s.size() - 2 - i] - '0');
    sum += i % 2 == 0 ? 3 * d : d;
  }
  // The outer % 10 turns 10 into 0 when the sum is a multiple of ten.
  return (10 - sum % 10) % 10 == static_cast<unsigned>(s.back() - '0');
}

std::optional<double> ParsePrice(std::string_view s) {
  // Without a dot, `dot` is npos and substr takes the whole text. Both sides of a dot need digits,
  // so "1,299", "-5" and ".50" all fail.
  const size_t dot = s.find('.');
  if (!AllDigits(s.substr(0, dot))) return std::nullopt;
  if (dot != std::string_view::npos && !AllDigits(s.substr(dot + 1))) return std::nullopt;
  return ParseNumber(s);
}

std::optional<double> ParseNumber(std::string_view s) {
  if (!IsNumber(s)) return std::nullopt;
  double out = 0;
  // from_chars does not accept a leading plus sign, so it is dropped once IsNumber has passed the
  // text.
  if (s.starts_with('+')) s.remove_prefix(1);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars succeeds on a numeric beginning alone, so the end is compared as well. A number too
  // large for a double also comes back as no number.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return out;
}

bool HasForm(std::string_view text, const Rule& rule, std::string_view property) {
  switch (rule.form) {
    case Form::kPrice: return ParsePrice(text).has_value();
    // A text that is no price becomes 0 and so fails along with a real 0.
    case Form::kPositivePrice: return ParsePrice(text).value_or(0) > 0;
    case Form::kCurrency: return IsCurrencyCode(text);
    case Form::kCountry: return IsCountryCode(text);
    case Form::kRegion: return IsRegionList(text);
    case Form::kDate: return IsDate(text) || IsDateTime(text);
    case Form::kZonedDateTime:
      // The search for an offset starts at index 11, just after "2026-05-17T", because the hyphens
      // of the date would otherwise count as one. A date without a time passes, as it has no time
      // to put in a zone.
      return IsDate(text) || (IsDateTime(text) && (text.ends_with('Z') || text.find_first_of("+-", 11) !=
                                                                               std::string_view::npos));
    case Form::kDuration: return IsDuration(text);
    case Form::kInteger: return IsInteger(text);
    case Form::kNumber: return ParseNumber(text).has_value();
    case Form::kGtin: return IsGtin(text, GtinDigits(property));
    case Form::kOneOf: {
      for (size_t pos = 0; pos <= rule.values.size();) {
        size_t end = std::min(rule.values.find('|', pos), rule.values.size());
        // Compares whole alternatives, case included, so a part of a value does not match.
        if (rule.values.substr(pos, end - pos) == text) return true;
        pos = end + 1;
      }
      return false;
    }
    case Form::kContains: return text.find(rule.values) != std::string_view::npos;
    case Form::kLength: return text.size() >= rule.min && text.size() <= rule.max;
    // A rating is measured against its bounds and a position against its neighbours, neither of
    // which a single text shows, so these forms pass here.
    case Form::kNone:
    case Form::kRating:
    case Form::kPositions: break;
  }
  return true;
}

std::string Expected(const Rule& rule, std::string_view property) {
  switch (rule.form) {
    case Form::kPrice: return "a number with a dot before any decimals and no symbol, such as \"59.90\"";
    case Form::kPositivePrice: return "a price above 0 with a dot before any decimals, such as \"59.90\"";
    case Form::kCurrency: return "an ISO 4217 currency code, such as \"EUR\"";
    case Form::kCountry: return "an ISO 3166-1 alpha-2 country code, such as \"DE\"";
    case Form::kRegion: return "ISO 3166-1 alpha-2 or alpha-3 country codes, such as \"US CA\" or \"USA\"";
    case Form::kDate: return "an ISO 8601 date or date-time, such as \"2026-05-17\" or \"2026-05-17T19:00:00+02:00\"";
    case Form::kZonedDateTime: return "a date-time with its time zone, such as \"2026-05-17T19:00:00+02:00\"";
    case Form::kDuration: return "an ISO 8601 duration, such as \"PT15M\"";
    case Form::kInteger: return "a whole number, such as \"3\"";
    case Form::kNumber: return "a number with a dot before any decimals, such as \"4.5\"";
    case Form::kGtin: {
      const unsigned n = GtinDigits(property);
      // The example has the length asked for. The 14-digit one is the 13-digit one with a 0 in
      // front, which adds nothing to the sum and so keeps the check digit.
      return n ? fmt::format("a GTIN-{0} of {0} digits with a valid check digit, such as \"{1}\"", n,
                             n == 8 ? "96385074" : n == 12 ? "036000291452" : n == 13 ? "4006381333931"
                                                                                      : "04006381333931")
               : "a GTIN of 8, 12, 13 or 14 digits with a valid check digit, such as \"4006381333931\"";
    }
    case Form::kRating: return "a rating from worstRating to bestRating (1 to 5 unless given), such as \"4.5\"";
    case Form::kPositions: return "positions 1, 2, 3, ... without gaps or repeats";
    case Form::kOneOf: return "one of " + Listed(rule.values);
    case Form::kContains: return fmt::format("a text that contains {}", Quote(rule.values));
    case Form::kLength: return fmt::format("{} to {} characters", rule.min, rule.max);
    case Form::kNone: break;
  }
  return {};
}

}  // namespace kelvane::vocab::features
