#pragma once

// Whether a sanitizer's runtime is in the program. It brings an allocator of its own and
// intercepts the pthread functions itself, so the test programs' replacements of the heap and
// blocking functions stay out of such builds. gcc names the sanitizers with macros, clang
// through __has_feature.
#if defined(__has_feature)
# if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#  define ZORCH2_SANITIZER_RUNTIME 1
# endif
#endif

#if ! defined(ZORCH2_SANITIZER_RUNTIME) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
# define ZORCH2_SANITIZER_RUNTIME 1
#endif

#if ! defined(ZORCH2_SANITIZER_RUNTIME)
# define ZORCH2_SANITIZER_RUNTIME 0
#endif
