# JUCE's modules as this project compiles them: a copy of Debian's modules in the build tree
# with the patches of cmake/juce-patches/ applied, in the order of their names, each exactly
# (no fuzz, no offset). Each patch mends one fault of JUCE 7.0.5 and says which in its header.
# Debian's files stay untouched. JucePatchedCopy.cmake makes and refreshes the copy.
#
# Include this right after find_package(JUCE): it points every JUCE target that find_package
# made (module sources, include folders, the plug-in wrappers' sources) at the copy.

include("${CMAKE_CURRENT_LIST_DIR}/JucePatchedCopy.cmake")

set(_juce_patches_source_dir "${JUCE_MODULES_DIR}")
set(ZORCH2_JUCE_MODULES_DIR "${CMAKE_BINARY_DIR}/juce/modules")

find_program(ZORCH2_PATCH_PROGRAM patch REQUIRED)

file(GLOB _juce_patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/juce-patches/*.patch")
list(SORT _juce_patches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_juce_patches})

zorch2_make_patched_juce_copy(
    SOURCE_DIR "${_juce_patches_source_dir}"
    COPY_DIR "${ZORCH2_JUCE_MODULES_DIR}"
    STAMP "${CMAKE_BINARY_DIR}/juce/applied-patches.txt"
    PATCH_PROGRAM "${ZORCH2_PATCH_PROGRAM}"
    PATCHES ${_juce_patches})

# Every target find_package(JUCE) made so far is one of JUCE's: point its paths at the copy.
get_directory_property(_juce_targets BUILDSYSTEM_TARGETS)
foreach(_target IN LISTS _juce_targets)
    foreach(_property IN ITEMS INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES
                               INTERFACE_SYSTEM_INCLUDE_DIRECTORIES INTERFACE_LINK_DIRECTORIES
                               INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS
                               INTERFACE_JUCE_MODULE_PATH)
        get_target_property(_value ${_target} ${_property})
        if(_value)
            string(REPLACE "${_juce_patches_source_dir}" "${ZORCH2_JUCE_MODULES_DIR}" _value "${_value}")
            set_target_properties(${_target} PROPERTIES ${_property} "${_value}")
        endif()
    endforeach()
endforeach()
