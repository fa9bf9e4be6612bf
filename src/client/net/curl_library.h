// libcurl, loaded when the first request is made rather than when the program starts.
// libcurl pulls in some thirty libraries (TLS, Kerberos, LDAP, SSH, IDN, ...); opening and
// relocating them was most of the start-up time of every run, including the many that never
// reach the network (--version, --help, completion, argument errors). The client calls
// libcurl only through this table of the functions it uses, resolved once per process.
#pragma once

#include <curl/curl.h>

#include <type_traits>

#include "core/error.h"

namespace kelvane::net {

// The shared library the table is resolved from: the soname the headers were built for.
inline constexpr const char* kCurlSoname = "libcurl.so.4";

struct CurlLibrary {
  CURLcode (*global_init)(long flags);

  CURLSH* (*share_init)();
  CURLSHcode (*share_setopt)(CURLSH* share, CURLSHoption option, ...);
  CURLSHcode (*share_cleanup)(CURLSH* share);

  CURLM* (*multi_init)();
  CURLMcode (*multi_setopt)(CURLM* multi, CURLMoption option, ...);
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* queued);
  CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd* extra, unsigned extra_count, int timeout_ms, int* ready);
  CURLMcode (*multi_cleanup)(CURLM* multi);
  const char* (*multi_strerror)(CURLMcode code);

  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
  CURLcode (*easy_pause)(CURL* easy, int bitmask);
  void (*easy_cleanup)(CURL* easy);
  const char* (*easy_strerror)(CURLcode code);

  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);

  // The variadic setters and getters with the checks libcurl's own header macros make (which
  // only apply to direct calls): a value of the type the option's kind takes.
  template <CURLoption kOption, typename T>
  CURLcode SetOpt(CURL* easy, T value) const {
    constexpr int kind = kOption / 10000;  // CURLOPTTYPE_LONG, _OBJECTPOINT, _FUNCTIONPOINT, _OFF_T
    static_assert(kind != CURLOPTTYPE_LONG / 10000 || std::is_same_v<T, long>, "this option takes a long");
    static_assert(kind != CURLOPTTYPE_OFF_T / 10000 || std::is_same_v<T, curl_off_t>, "this option takes a curl_off_t");
    static_assert(kind != CURLOPTTYPE_FUNCTIONPOINT / 10000 ||
                      (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>),
                  "this option takes a function");
    static_assert(kind != CURLOPTTYPE_OBJECTPOINT / 10000 || std::is_pointer_v<T>, "this option takes a pointer");
    return easy_setopt(easy, kOption, value);
  }
  template <CURLINFO kInfo, typename T>
  CURLcode GetInfo(CURL* easy, T* out) const {
    constexpr int kind = kInfo & CURLINFO_TYPEMASK;
    static_assert(kind != CURLINFO_STRING || std::is_same_v<T, char*>, "this info is a string");
    static_assert(kind != CURLINFO_LONG || std::is_same_v<T, long>, "this info is a long");
    static_assert(kind != CURLINFO_OFF_T || std::is_same_v<T, curl_off_t>, "this info is a curl_off_t");
    return easy_getinfo(easy, kInfo, out);
  }
};

// Opens `soname` and resolves the table from it. The library stays loaded for the rest of the
// process. Errors name the library and, for a library that lacks a function, the function:
// "cannot load libcurl: libcurl.so.4: cannot open shared object file: No such file or directory".
Result<CurlLibrary> OpenCurlLibrary(const char* soname);

// The table from kCurlSoname, opened and globally initialised by the first call; every later
// call returns the same table, or the same error.
Result<const CurlLibrary*> LoadCurl();

}  // namespace kelvane::net
