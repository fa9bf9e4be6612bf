/*
 * Opens libcurl at run time and fills a table of function pointers from it. OpenCurlLibrary
 * resolves names one after another and hands back either a complete table or an error, with the
 * library closed again on failure. LoadCurl wraps it in a function-local static, so the opening
 * and global initialisation happen once even when several threads make the first call together.
 */
#include "net/curl_library.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace kelvane::net {

Result<CurlLibrary> OpenCurlLibrary(const char* soname) {
  // Found the way the dynamic loader finds the libraries a program is linked with.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Fail(std::string("cannot load libcurl: ") + ::dlerror());

  CurlLibrary lib{};
  std::string error;
  // Each slot's declared type in CurlLibrary supplies the cast, so a declaration there must match
  // the real function: the lookup goes by name alone.
  const auto resolve = [&](auto& slot, const char* name) {
    // The first failure sticks: later lookups are skipped, so the error names the first missing
    // function.
    if (!error.empty()) return;
    ::dlerror();
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) {
      // The dlerror call before dlsym dropped any older message, so this text belongs to this
      // lookup; it may still be null.
      const char* why = ::dlerror();
      error = why != nullptr ? why : std::string(soname) + ": no symbol " + name;
      return;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
  };
  resolve(lib.global_init, "curl_global_init");
  resolve(lib.share_init, "curl_share_init");
  resolve(lib.share_setopt, "curl_share_setopt");
  resolve(lib.share_cleanup, "curl_share_cleanup");
  resolve(lib.multi_init, "curl_multi_init");
  resolve(lib.multi_setopt, "curl_multi_setopt");
  resolve(lib.multi_add_handle, "curl_multi_add_handle");
  resolve(lib.multi_remove_handle, "curl_multi_remove_handle");
  resolve(lib.multi_perform, "curl_multi_perform");
  resolve(lib.multi_info_read, "curl_multi_info_read");
  resolve(lib.multi_poll, "curl_multi_poll");
  resolve(lib.multi_cleanup, "curl_multi_cleanup");
  resolve(lib.multi_strerror, "curl_multi_strerror");
  resolve(lib.easy_init, "curl_easy_init");
  resolve(lib.easy_setopt, "curl_easy_setopt");
  resolve(lib.easy_getinfo, "curl_easy_getinfo");
  resolve(lib.easy_pause, "curl_easy_pause");
  resolve(lib.easy_cleanup, "curl_easy_cleanup");
  resolve(lib.easy_strerror, "curl_easy_strerror");
  resolve(lib.slist_append, "curl_slist_append");
  resolve(lib.slist_free_all, "curl_slist_free_all");
  if (!error.empty()) {
    ::dlclose(handle);
    return Fail("cannot load libcurl: " + error);
  }
  return lib;  // the handle is kept open: the table points into the library
}

Result<const CurlLibrary*> LoadCurl() {
  // Never destroyed: clients may still clean up their handles while the process exits.
  static const auto* const loaded = new Result<CurlLibrary>([] {
    auto lib = OpenCurlLibrary(kCurlSoname);
    if (lib) lib->global_init(CURL_GLOBAL_DEFAULT);
    return lib;
  }());
  // A failed load is cached too, so it isn't retried.
  if (!*loaded) return std::unexpected(loaded->error());
  return &**loaded;
}

}  // namespace kelvane::net
