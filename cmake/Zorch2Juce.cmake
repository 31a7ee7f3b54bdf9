# How the system's code sees JUCE.
#
# JUCE modules are compiled into each binary that needs them: the plug-in compiles its
# own copy (JUCE's plug-in wrappers require it) and every other program (tools, tests,
# benchmarks) links `zorch2_juce`, one copy compiled with plug-in hosting enabled.
# The system's own library is compiled once against `zorch2_juce_config`, which carries
# only the include path and the configuration both copies share.

set(ZORCH2_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
    juce_audio_utils juce_dsp)

# Configuration shared by every copy of JUCE and by the code compiled against it.
set(ZORCH2_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

get_target_property(_zorch2_juce_include_dirs juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)

add_library(zorch2_juce_config INTERFACE)
target_include_directories(zorch2_juce_config SYSTEM INTERFACE ${_zorch2_juce_include_dirs})
target_compile_definitions(zorch2_juce_config INTERFACE
    ${ZORCH2_JUCE_DEFINITIONS}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:DEBUG>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
foreach(module IN LISTS ZORCH2_JUCE_MODULES)
    target_compile_definitions(zorch2_juce_config INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
# Optimisation and debug information come from CMake's flags of each configuration and the
# presets' (-O3 in the optimised build, line tables only in the sanitizer builds). JUCE's
# recommended config flags are left out: they come after those and would override them (-g -O0,
# -O3), so the tests' code would be optimised fully and the sanitizer builds would carry full
# debug information.

# No fused multiply-adds unless the code asks for them: every build rounds every product and
# sum, so vector and scalar versions of a loop, and each processor model, give the same samples.
target_compile_options(zorch2_juce_config INTERFACE
    $<$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>,$<CXX_COMPILER_ID:AppleClang>>:-ffp-contract=off>)
# GCC 12 reports JUCE's ListenerList::call, which points the list at an iterator on its stack
# and takes the pointer back before it returns, as a dangling pointer in every caller.
target_compile_options(zorch2_juce_config INTERFACE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>>:-Wno-dangling-pointer>)

# JUCE's module headers are most of what each of our files costs to compile (about three
# quarters of it). A target of several files reads them once, into a precompiled header; extra
# arguments are further headers its files share (the test framework's).
set(ZORCH2_JUCE_HEADERS <juce_gui_extra/juce_gui_extra.h> <juce_audio_utils/juce_audio_utils.h>
    <juce_dsp/juce_dsp.h>)
function(zorch2_precompile_juce_headers target)
    target_precompile_headers(${target} PRIVATE ${ZORCH2_JUCE_HEADERS} ${ARGN})
endfunction()
# clang would stamp a precompiled header with its headers' times and refuse it in another clone,
# where ccache restores it.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(zorch2_juce_config INTERFACE "SHELL:-Xclang -fno-pch-timestamp")
endif()

# JUCE for everything that is not the plug-in: the render host, the tests and the
# benchmarks. It can host VST3 and LV2 plug-ins, which the host-level tests need.
add_library(zorch2_juce STATIC)
foreach(module IN LISTS ZORCH2_JUCE_MODULES)
    target_link_libraries(zorch2_juce PRIVATE juce::${module})
endforeach()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # What JUCE links into its own app and plug-in targets on Linux.
    target_link_libraries(zorch2_juce PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
endif()
target_compile_definitions(zorch2_juce
    PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1 JUCE_STANDALONE_APPLICATION=1)
target_link_libraries(zorch2_juce PUBLIC zorch2_juce_config)
# JUCE's own sources are not ours to warn about.
target_compile_options(zorch2_juce PRIVATE -w)
# The LV2 host library JUCE embeds (serd, sord, lilv) calls its C callbacks through pointers
# of a slightly different type, which clang's sanitizer of indirect calls reports.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*undefined")
    target_compile_options(zorch2_juce PRIVATE -fno-sanitize=function)
endif()
