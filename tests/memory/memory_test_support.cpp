// A failed allocation must reach the code as a null block, also in the
// sanitizer build, whose allocator would otherwise stop the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
