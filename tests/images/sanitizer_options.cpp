// Native sanitizer runs of the image tests: an allocation above 1 GiB is reported as an
// error instead of being served, so a decoder that sizes a buffer from a hostile header
// fails the run. Leak checking stays on (the default).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=1024:allocator_may_return_null=0"; }
#endif
