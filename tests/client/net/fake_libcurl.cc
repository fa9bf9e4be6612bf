// A library that stands in for libcurl.so.4 and cannot serve: it has the first function the
// client resolves and none of the others.
extern "C" __attribute__((visibility("default"))) int curl_global_init(long /*flags*/) { return 0; }
