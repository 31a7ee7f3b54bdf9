# How the system's code sees JUCE.
#
# Most of JUCE is compiled once, into `zorch2_juce_modules`, which the plug-in and every
# other program share. The two modules that differ are compiled twice: the plug-in compiles
# its own juce_audio_processors and juce_audio_utils (JUCE's plug-in wrappers require it),
# and every other program (tools, tests, benchmarks) links `zorch2_juce`, whose copy has
# plug-in hosting enabled.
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

# The modules that both copies would compile alike, compiled once for both: only
# juce_audio_processors and juce_audio_utils differ (plug-in hosting in one, the plug-in's
# definitions in the other). They are compiled as the plug-in needs them: nothing exported,
# and the plug-in's name where JUCE names the program (accessibility, JACK's client) and no
# JUCE splash screen, as in the plug-in's standalone program. Every other target that links a
# module of this list then takes its code from here, not from the module's sources.
set(ZORCH2_JUCE_SHARED_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_dsp)
set(ZORCH2_PRODUCT_NAME "Zorch2")
add_library(zorch2_juce_modules STATIC)
foreach(module IN LISTS ZORCH2_JUCE_SHARED_MODULES)
    get_target_property(_zorch2_module_sources ${module} INTERFACE_SOURCES)
    target_sources(zorch2_juce_modules PRIVATE ${_zorch2_module_sources})
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
    target_link_libraries(zorch2_juce_modules PRIVATE juce::${module})
endforeach()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_libraries(zorch2_juce_modules PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
endif()
target_compile_definitions(zorch2_juce_modules PRIVATE JUCE_STANDALONE_APPLICATION=1
    JucePlugin_Name="${ZORCH2_PRODUCT_NAME}" JucePlugin_Build_Standalone=1)
target_link_libraries(zorch2_juce_modules PUBLIC zorch2_juce_config)
set_target_properties(zorch2_juce_modules PROPERTIES CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)
target_compile_options(zorch2_juce_modules PRIVATE -w)

# JUCE for everything that is not the plug-in: the render host, the tests and the
# benchmarks. It can host VST3 and LV2 plug-ins, which the host-level tests need.
add_library(zorch2_juce STATIC)
foreach(module IN LISTS ZORCH2_JUCE_MODULES)
    target_link_libraries(zorch2_juce PRIVATE juce::${module})
endforeach()
target_link_libraries(zorch2_juce PUBLIC zorch2_juce_modules)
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
