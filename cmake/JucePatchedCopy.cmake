# Makes and keeps up to date a copy of JUCE's modules with the project's patches applied.
#
# zorch2_make_patched_juce_copy (SOURCE_DIR <modules> COPY_DIR <copy> STAMP <file>
#                                PATCH_PROGRAM <patch> PATCHES <patch files in order>)
#
# Every patch must apply exactly, in order: no fuzz and no offset. A patch that applies only
# approximately was made against other code than it meets, so what it mends is no longer
# known; it stops the configure step with patch's own words.
#
# The stamp names JUCE's version, a digest of every file of the source modules, each original
# file the patches touch with its hash, each patch with its hash, and this file's hash. A change
# of the source (a Debian update at the same path, another JUCE) or of this file refreshes the
# whole copy; a change of the patches only refreshes the files they touch, now or before. A file is rewritten only when
# its content changes, so the build recompiles only what changed.
#
# The same file runs as a script, for the tests and by hand:
#   cmake -DSOURCE_DIR=... -DCOPY_DIR=... -DSTAMP=... -DPATCH_DIR=... [-DPATCH_PROGRAM=...]
#         -P cmake/JucePatchedCopy.cmake

# How the copy is made is part of what it holds: a change of this file makes it afresh.
set(_zorch2_juce_patched_copy_script "${CMAKE_CURRENT_LIST_FILE}")

function(_zorch2_juce_version source_dir out_var)
    set(_header "${source_dir}/juce_core/system/juce_StandardHeader.h")
    set(_version "")
    if(EXISTS "${_header}")
        file(STRINGS "${_header}" _lines
             REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER)[ \t]+[0-9]+")
        foreach(_part IN ITEMS MAJOR_VERSION MINOR_VERSION BUILDNUMBER)
            string(REGEX MATCH "JUCE_${_part}[ \t]+([0-9]+)" _match "${_lines}")
            if(NOT _match)
                set(_version "")
                break()
            endif()
            list(APPEND _version "${CMAKE_MATCH_1}")
        endforeach()
    endif()
    if(NOT _version)
        message(FATAL_ERROR "Cannot read JUCE's version from ${_header}: is ${source_dir} JUCE's modules folder?")
    endif()
    list(JOIN _version "." _version)
    set(${out_var} "${_version}" PARENT_SCOPE)
endfunction()

# Copies a file of the source as it is, or removes it from the copy when the source has none.
function(_zorch2_juce_copy_plain source_dir copy_dir file)
    if(EXISTS "${source_dir}/${file}")
        get_filename_component(_folder "${copy_dir}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${_folder}")
        file(COPY_FILE "${source_dir}/${file}" "${copy_dir}/${file}" ONLY_IF_DIFFERENT)
    else()
        file(REMOVE "${copy_dir}/${file}")
    endif()
endfunction()

function(zorch2_make_patched_juce_copy)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "SOURCE_DIR;COPY_DIR;STAMP;PATCH_PROGRAM" "PATCHES")
    set(_source "${arg_SOURCE_DIR}")
    set(_copy "${arg_COPY_DIR}")

    _zorch2_juce_version("${_source}" _version)

    # Every file of the source, by content: an update that keeps the version number (a
    # distribution's own fix) still refreshes the copy.
    file(GLOB_RECURSE _source_files LIST_DIRECTORIES false RELATIVE "${_source}" "${_source}/*")
    list(SORT _source_files)
    list(LENGTH _source_files _source_count)
    # A chain of hashes: appending to one long listing would copy it at every file.
    set(_source_digest "")
    foreach(_file IN LISTS _source_files)
        file(SHA256 "${_source}/${_file}" _hash)
        string(SHA256 _source_digest "${_source_digest} ${_file} ${_hash}")
    endforeach()

    set(_touched)
    set(_patch_lines "")
    foreach(_patch IN LISTS arg_PATCHES)
        file(SHA256 "${_patch}" _hash)
        get_filename_component(_name "${_patch}" NAME)
        string(APPEND _patch_lines "patch ${_name} ${_hash}\n")

        file(STRINGS "${_patch}" _targets REGEX "^(\\+\\+\\+|---) [ab]/")
        foreach(_line IN LISTS _targets)
            string(REGEX REPLACE "^[-+]+ [ab]/([^\t ]+).*$" "\\1" _file "${_line}")
            list(APPEND _touched "${_file}")
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES _touched)
    list(SORT _touched)

    set(_original_lines "")
    foreach(_file IN LISTS _touched)
        set(_hash "absent")
        if(EXISTS "${_source}/${_file}")
            file(SHA256 "${_source}/${_file}" _hash)
        endif()
        string(APPEND _original_lines "original ${_file} ${_hash}\n")
    endforeach()

    file(SHA256 "${_zorch2_juce_patched_copy_script}" _script_hash)
    string(CONCAT _wanted_source "source ${_source}\nversion ${_version}\n"
                  "modules ${_source_digest} ${_source_count} files\nmade by ${_script_hash}\n")
    set(_wanted "${_wanted_source}${_original_lines}${_patch_lines}")

    set(_stamp "")
    if(EXISTS "${arg_STAMP}")
        file(READ "${arg_STAMP}" _stamp)
    endif()
    if(EXISTS "${_copy}" AND _stamp STREQUAL _wanted)
        return()
    endif()

    string(FIND "${_stamp}" "${_wanted_source}" _same_source)
    string(REGEX MATCHALL "original [^ \n]+" _previously_touched "${_stamp}")
    list(TRANSFORM _previously_touched REPLACE "^original " "")
    file(REMOVE "${arg_STAMP}")

    if(NOT EXISTS "${_copy}" OR NOT _same_source EQUAL 0)
        string(REGEX MATCH "^source ([^\n]*)\nversion ([^\n]*)\n(modules [^\n]*)\n" _previous "${_stamp}")
        if(NOT _previous)
            message(STATUS "Copying JUCE ${_version}'s modules from ${_source} to ${_copy} and applying the project's patches")
        else()
            if(NOT CMAKE_MATCH_1 STREQUAL _source OR NOT CMAKE_MATCH_2 STREQUAL _version)
                set(_reason "the copy was made of ${CMAKE_MATCH_1}, JUCE ${CMAKE_MATCH_2}")
            elseif(NOT _wanted_source MATCHES "\n${CMAKE_MATCH_3}\n")
                set(_reason "their content changed since the copy was made")
            else()
                set(_reason "the way the copy is made changed")
            endif()
            message(STATUS "JUCE ${_version}'s modules at ${_source}: ${_reason}. Copying them afresh to "
                           "${_copy} and applying the project's patches")
        endif()

        # The whole copy follows the source: files gone from it go from the copy too.
        foreach(_file IN LISTS _source_files)
            set("_in_source_${_file}" TRUE)
        endforeach()
        set(_plain)
        if(EXISTS "${_copy}")
            file(GLOB_RECURSE _copied_files LIST_DIRECTORIES false RELATIVE "${_copy}" "${_copy}/*")
            foreach(_file IN LISTS _copied_files)
                if(NOT DEFINED "_in_source_${_file}")
                    list(APPEND _plain "${_file}")
                endif()
            endforeach()
        endif()
        list(APPEND _plain ${_source_files})
    else()
        message(STATUS "JUCE's patches changed: applying them again to the files they touch in ${_copy}")
        set(_plain ${_previously_touched})
    endif()
    if(_touched)
        list(REMOVE_ITEM _plain ${_touched})
    endif()
    foreach(_file IN LISTS _plain)
        _zorch2_juce_copy_plain("${_source}" "${_copy}" "${_file}")
    endforeach()

    # The touched files start again from the originals, with Unix line ends as the patches have
    # them, in a staging folder; the copy takes what changed.
    set(_staging "${_copy}-staging")
    file(REMOVE_RECURSE "${_staging}")
    foreach(_file IN LISTS _touched)
        if(EXISTS "${_source}/${_file}")
            file(READ "${_source}/${_file}" _content)
            string(REPLACE "\r\n" "\n" _content "${_content}")
            file(WRITE "${_staging}/${_file}" "${_content}")
        endif()
    endforeach()
    file(MAKE_DIRECTORY "${_staging}")

    # patch's remarks in English, whatever the user's language, to be read below.
    set(_lc_all "$ENV{LC_ALL}")
    set(ENV{LC_ALL} C)
    foreach(_patch IN LISTS arg_PATCHES)
        # A dry run first: a patch that stops the step leaves the staging folder as the patches
        # before it made it, the base to make it again from.
        foreach(_run IN ITEMS --dry-run --silent)
            execute_process(
                COMMAND "${arg_PATCH_PROGRAM}" ${_run} --batch --forward --fuzz=0 --no-backup-if-mismatch
                        --reject-file=- -p1 -d "${_staging}" -i "${_patch}"
                RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
            # Exactly means patch names the files it patches and says nothing else: an offset or
            # any other remark means the patch was made against other code than it meets here.
            string(REGEX REPLACE "(^|\n)(checking|patching) file [^\n]*" "" _remarks "${_output}")
            string(STRIP "${_remarks}" _remarks)
            if(NOT _result EQUAL 0 OR NOT _remarks STREQUAL "")
                get_filename_component(_name "${_patch}" NAME)
                message(FATAL_ERROR
                    "JUCE patch ${_name} does not apply exactly to JUCE ${_version} (${_source}) after the "
                    "patches before it. Patch said:\n${_output}\n"
                    "${_staging} holds the files it touches as the patches before it left them: make it "
                    "again from there (docs/contributing.md, \"JUCE patches\"). The patch: ${_patch}")
            endif()
        endforeach()
    endforeach()
    set(ENV{LC_ALL} "${_lc_all}")

    foreach(_file IN LISTS _touched)
        _zorch2_juce_copy_plain("${_staging}" "${_copy}" "${_file}")
    endforeach()
    file(REMOVE_RECURSE "${_staging}")

    file(WRITE "${arg_STAMP}" "${_wanted}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT PATCH_PROGRAM)
        find_program(PATCH_PROGRAM patch REQUIRED)
    endif()
    file(GLOB _patches "${PATCH_DIR}/*.patch")
    list(SORT _patches)
    zorch2_make_patched_juce_copy(SOURCE_DIR "${SOURCE_DIR}" COPY_DIR "${COPY_DIR}" STAMP "${STAMP}"
                                  PATCH_PROGRAM "${PATCH_PROGRAM}" PATCHES ${_patches})
endif()
