# The plug-in itself: VST3, LV2 and Standalone here, the Audio Unit on macOS.

set(ZORCH2_LV2_URI "https://plugins.vornak.example/zorch2")

set(zorch2_formats VST3 LV2 Standalone)
if(APPLE)
    list(APPEND zorch2_formats AU)
endif()

juce_add_plugin(Zorch2Plugin
    PRODUCT_NAME "${ZORCH2_PRODUCT_NAME}"
    PLUGIN_NAME "${ZORCH2_PRODUCT_NAME}"
    COMPANY_NAME "Vornak"
    COMPANY_WEBSITE "https://vornak.example"
    BUNDLE_ID "com.vornak.zorch2"
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Vrnk
    PLUGIN_CODE Zrc2
    FORMATS ${zorch2_formats}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    VST3_CATEGORIES Fx Distortion
    AU_MAIN_TYPE kAudioUnitType_Effect
    AU_EXPORT_PREFIX Vornak_Zorch2AU
    LV2URI "${ZORCH2_LV2_URI}")

# Debian's JUCE headers define JucePlugin_LV2URI before the generated one is read,
# so the URI is given to the compiler as well.
# The effect ignores MIDI, so the VST3 need not expose 2080 hidden MIDI controller
# parameters beside its own.
target_compile_definitions(Zorch2Plugin PUBLIC
    ${ZORCH2_JUCE_DEFINITIONS}
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JucePlugin_LV2URI="${ZORCH2_LV2_URI}")

target_link_libraries(Zorch2Plugin
    PRIVATE
        zorch2_objects
        zorch2_dsp_objects
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_gui_extra
        zorch2_juce_modules
    PUBLIC
        juce::juce_recommended_warning_flags)

# The wrappers' message thread, gate and messages for the host are the project's own
# (host_boundary/), named in namespace juce by host_boundary/WrapperNames.h, which JUCE's
# juce_LinuxMessageThread.h includes: the wrappers' units find its headers from the project's root.
target_link_libraries(Zorch2Plugin PRIVATE zorch2_host_boundary)
foreach(format IN LISTS zorch2_formats)
    target_include_directories(Zorch2Plugin_${format} PRIVATE "${PROJECT_SOURCE_DIR}")
endforeach()

# The standalone program has a window of its own (editor/standalone), drawn by a look-and-feel
# of its own: JUCE's window would take the editor's, which is made for the editor only.
file(GLOB zorch2_standalone_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/editor/standalone/*.cpp")
target_sources(Zorch2Plugin_Standalone PRIVATE ${zorch2_standalone_sources})
target_compile_definitions(Zorch2Plugin_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_include_directories(Zorch2Plugin_Standalone PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(Zorch2Plugin_Standalone PRIVATE zorch2_assets)

# Where hosts look for the plug-ins on Linux.
set(ZORCH2_VST3_BUNDLE "${CMAKE_CURRENT_BINARY_DIR}/Zorch2Plugin_artefacts/$<CONFIG>/VST3/Zorch2.vst3")
set(ZORCH2_LV2_BUNDLE "${CMAKE_CURRENT_BINARY_DIR}/Zorch2Plugin_artefacts/$<CONFIG>/LV2/Zorch2.lv2")

# clang links the sanitizer runtimes into programs only: a sanitized plug-in module takes them
# from the sanitized program that loads it (the host tests, JUCE's LV2 helper), so its
# sanitizer symbols stay undefined, which JUCE's -Wl,--no-undefined would refuse.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    foreach(format IN ITEMS VST3 LV2)
        target_link_options(Zorch2Plugin_${format} PRIVATE "-Wl,-z,undefs")
    endforeach()
endif()

# Each plug-in library offers its host the format's entry points and nothing else, so that two
# plug-ins in one process never bind to each other's code or data. Hidden visibility is not
# enough: the standard library declares its templates with default visibility, so every instance
# the plug-in's code makes (std::vector<float>::_M_default_append, typeinfo, ...) would be
# exported, and the embedded data's libraries are compiled apart. The version script decides.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES ".*BSD")
    foreach(format IN ITEMS VST3 LV2)
        set(_zorch2_exports "${CMAKE_CURRENT_SOURCE_DIR}/cmake/exports/${format}.map")
        target_link_options(Zorch2Plugin_${format} PRIVATE "LINKER:--version-script=${_zorch2_exports}")
        set_property(TARGET Zorch2Plugin_${format} APPEND PROPERTY LINK_DEPENDS "${_zorch2_exports}")
    endforeach()
endif()

# The plug-in's targets compile JUCE's module units themselves, with JUCE's recommended
# warnings, which JUCE's own sources do not meet: those warnings are JUCE's, not ours, and
# would hide ours. The system's own code keeps every warning.
foreach(_zorch2_modules_dir IN LISTS _zorch2_juce_include_dirs)
    file(GLOB _zorch2_juce_units "${_zorch2_modules_dir}/*/*.cpp" "${_zorch2_modules_dir}/*/*.c"
        "${_zorch2_modules_dir}/*/*/*.cpp")
    set_source_files_properties(${_zorch2_juce_units} PROPERTIES COMPILE_OPTIONS "-w")
endforeach()
