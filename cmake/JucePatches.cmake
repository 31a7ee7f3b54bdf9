# JUCE's modules as this project compiles them: a copy of Debian's modules in the build tree
# with the patches of cmake/juce-patches/ applied, in the order of their names. Each patch
# mends one fault of JUCE 7.0.5 and says which in its header. Debian's files stay untouched.
#
# Include this right after find_package(JUCE): it points every JUCE target that find_package
# made (module sources, include folders, the plug-in wrappers' sources) at the copy.

set(_juce_patches_source_dir "${JUCE_MODULES_DIR}")
set(ZORCH2_JUCE_MODULES_DIR "${CMAKE_BINARY_DIR}/juce/modules")
set(_juce_patches_stamp "${CMAKE_BINARY_DIR}/juce/applied-patches.txt")

find_program(ZORCH2_PATCH_PROGRAM patch REQUIRED)

file(GLOB _juce_patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/juce-patches/*.patch")
list(SORT _juce_patches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_juce_patches})

# What the copy must hold: the source folder, then each patch's name and contents' hash.
set(_juce_patches_wanted "${_juce_patches_source_dir}\n")
set(_juce_patches_touched)
foreach(_patch IN LISTS _juce_patches)
    file(SHA256 "${_patch}" _hash)
    get_filename_component(_name "${_patch}" NAME)
    string(APPEND _juce_patches_wanted "${_name} ${_hash}\n")

    file(STRINGS "${_patch}" _targets REGEX "^\\+\\+\\+ ")
    foreach(_line IN LISTS _targets)
        string(REGEX REPLACE "^\\+\\+\\+ [ab]/([^\t ]+).*$" "\\1" _file "${_line}")
        list(APPEND _juce_patches_touched "${_file}")
    endforeach()
endforeach()

set(_juce_patches_applied "")
set(_juce_patches_previously_touched)
if(EXISTS "${_juce_patches_stamp}")
    file(READ "${_juce_patches_stamp}" _juce_patches_applied)
    string(REGEX MATCH "touched:[^\n]*" _line "${_juce_patches_applied}")
    string(REPLACE "touched:" "" _juce_patches_previously_touched "${_line}")
    string(REGEX REPLACE "touched:[^\n]*\n?" "" _juce_patches_applied "${_juce_patches_applied}")
endif()

if(NOT EXISTS "${ZORCH2_JUCE_MODULES_DIR}" OR NOT _juce_patches_applied STREQUAL _juce_patches_wanted)
    message(STATUS "Copying JUCE's modules to ${ZORCH2_JUCE_MODULES_DIR} and applying the project's patches")
    file(REMOVE "${_juce_patches_stamp}")

    string(FIND "${_juce_patches_applied}" "${_juce_patches_source_dir}\n" _same_source)
    if(NOT EXISTS "${ZORCH2_JUCE_MODULES_DIR}" OR NOT _same_source EQUAL 0)
        file(REMOVE_RECURSE "${ZORCH2_JUCE_MODULES_DIR}")
        file(COPY "${_juce_patches_source_dir}/" DESTINATION "${ZORCH2_JUCE_MODULES_DIR}")
    endif()

    # Every file an earlier or a current patch touches starts again from the original, with Unix
    # line ends as the patches have them, in a staging folder; the copy takes what changed, so
    # the build recompiles only that.
    set(_staging "${CMAKE_BINARY_DIR}/juce/staging")
    file(REMOVE_RECURSE "${_staging}")
    set(_files ${_juce_patches_touched} ${_juce_patches_previously_touched})
    list(REMOVE_DUPLICATES _files)
    foreach(_file IN LISTS _files)
        file(READ "${_juce_patches_source_dir}/${_file}" _content)
        string(REPLACE "\r\n" "\n" _content "${_content}")
        file(WRITE "${_staging}/${_file}" "${_content}")
    endforeach()

    foreach(_patch IN LISTS _juce_patches)
        execute_process(
            COMMAND "${ZORCH2_PATCH_PROGRAM}" --batch --forward --no-backup-if-mismatch -p1
                    -d "${_staging}" -i "${_patch}"
            RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
        if(NOT _result EQUAL 0)
            message(FATAL_ERROR "JUCE patch ${_patch} does not apply:\n${_output}")
        endif()
    endforeach()

    foreach(_file IN LISTS _files)
        file(COPY_FILE "${_staging}/${_file}" "${ZORCH2_JUCE_MODULES_DIR}/${_file}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${_staging}")

    file(WRITE "${_juce_patches_stamp}" "${_juce_patches_wanted}touched:${_files}\n")
endif()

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
