# Runs cmake/JucePatchedCopy.cmake on a small modules folder of its own, as the configure step
# runs it on JUCE's: patches apply exactly or stop the step with patch's words, and the copy
# follows the source and the patches, rewriting only files whose content changes.
#
#   cmake -DSCRIPT=cmake/JucePatchedCopy.cmake -DWORK_DIR=<scratch> [-DPATCH_PROGRAM=patch] -P this

cmake_minimum_required(VERSION 3.22)

if(NOT PATCH_PROGRAM)
    find_program(PATCH_PROGRAM patch REQUIRED)
endif()

set(source "${WORK_DIR}/modules")
set(copy "${WORK_DIR}/build/juce/modules")
set(stamp "${WORK_DIR}/build/juce/applied-patches.txt")
set(patches "${WORK_DIR}/patches")
function(fail what)
    set_property(GLOBAL APPEND_STRING PROPERTY failures "\n  ${what}")
endfunction()

function(expect_text file regex what)
    file(READ "${file}" text)
    if(NOT text MATCHES "${regex}")
        fail("${what}: ${file} does not match '${regex}':\n${text}")
    endif()
endfunction()

# Byte for byte, line ends included (file(READ) drops carriage returns).
function(expect_as_in_source file what)
    file(SHA256 "${source}/${file}" original)
    file(SHA256 "${copy}/${file}" copied)
    if(NOT copied STREQUAL original)
        fail("${what}: ${copy}/${file} is not the source's")
    endif()
endfunction()

function(expect_no_file file what)
    if(EXISTS "${file}")
        fail("${what}: ${file} is still there")
    endif()
endfunction()

# Runs the script as the configure step would. `result` and `output` tell how it went.
macro(make_copy)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${source} -DCOPY_DIR=${copy} -DSTAMP=${stamp}
                -DPATCH_DIR=${patches} -DPATCH_PROGRAM=${PATCH_PROGRAM} -P "${SCRIPT}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
endmacro()

macro(expect_copy_made what)
    make_copy()
    if(NOT result EQUAL 0)
        fail("${what}: the copy was not made:\n${output}")
    endif()
endmacro()

# A file the copy must not rewrite gets a time long past: a rewrite shows in its time.
macro(age file)
    execute_process(COMMAND touch -d @1000000000 "${file}")
endmacro()

macro(expect_untouched file what)
    file(TIMESTAMP "${file}" _time "%s" UTC)
    if(NOT _time STREQUAL "1000000000")
        fail("${what}: ${file} was rewritten though its content is the same")
    endif()
endmacro()

function(write_version major minor build)
    file(WRITE "${source}/juce_core/system/juce_StandardHeader.h"
         "#pragma once\n#define JUCE_MAJOR_VERSION      ${major}\n"
         "#define JUCE_MINOR_VERSION      ${minor}\n#define JUCE_BUILDNUMBER        ${build}\n")
endfunction()

# Lines one to twelve of the patched file; `lines_before` puts more lines above them.
function(write_patched_original changed_line lines_before)
    set(text "${lines_before}")
    foreach(i RANGE 1 12)
        if(i EQUAL 9)
            string(APPEND text "${changed_line}\r\n")
        else()
            string(APPEND text "line ${i}\r\n")
        endif()
    endforeach()
    file(WRITE "${source}/juce_core/native/patched.cpp" "${text}")
endfunction()

# Changes line 5 into "mended 5": context lines 2-4 and 6-8.
function(write_patch name context_line_3)
    file(WRITE "${patches}/${name}"
        "Mends line 5.\n\nLater JUCE: not known.\n\n"
        "--- a/juce_core/native/patched.cpp\n+++ b/juce_core/native/patched.cpp\n"
        "@@ -2,7 +2,7 @@\n line 2\n ${context_line_3}\n line 4\n-line 5\n+mended 5\n line 6\n line 7\n line 8\n")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
write_version(7 0 5)
write_patched_original("line 9" "")
file(WRITE "${source}/juce_core/plain.h" "plain\r\n")
file(WRITE "${source}/juce_events/gone.h" "to be removed\n")
write_patch(0001-mend.patch "line 3")

# A first copy: patched, with Unix line ends in the patched file, the rest as it is.
expect_copy_made("first copy")
expect_text("${copy}/juce_core/native/patched.cpp" "^line 1\nline 2\nline 3\nline 4\nmended 5\n" "first copy")
expect_as_in_source(juce_core/plain.h "first copy")
expect_text("${stamp}" "version 7\\.0\\.5\n" "the stamp names JUCE's version")
file(SHA256 "${source}/juce_core/native/patched.cpp" original_hash)
expect_text("${stamp}" "original juce_core/native/patched.cpp ${original_hash}\n"
            "the stamp holds the hash of the original the patch touches")

# Nothing changed: nothing rewritten, nothing said.
macro(age_copy)
    file(GLOB_RECURSE copied_files "${copy}/*")
    foreach(file IN LISTS copied_files)
        age("${file}")
    endforeach()
endmacro()

age_copy()
expect_copy_made("unchanged")
if(output MATCHES "Copying|copying|applying")
    fail("unchanged: the copy was made again:\n${output}")
endif()
foreach(file IN LISTS copied_files)
    expect_untouched("${file}" "unchanged")
endforeach()

# The source changes at the same path, as a distribution's update does: the whole copy follows,
# and only files whose content changed are rewritten.
file(WRITE "${source}/juce_core/plain.h" "plain, updated\r\n")
expect_copy_made("a file no patch touches changed")
expect_as_in_source(juce_core/plain.h "a file no patch touches changed")
expect_untouched("${copy}/juce_core/native/patched.cpp" "a file no patch touches changed")

write_patched_original("line 9, updated" "")
age_copy()
expect_copy_made("the patched file's original changed")
expect_text("${copy}/juce_core/native/patched.cpp" "mended 5\n.*line 9, updated\n"
            "the patched file's original changed")
expect_untouched("${copy}/juce_events/gone.h" "the patched file's original changed")

file(REMOVE "${source}/juce_events/gone.h")
write_version(7 0 6)
age_copy()
expect_copy_made("a new JUCE version")
expect_text("${stamp}" "version 7\\.0\\.6\n" "a new JUCE version")
expect_no_file("${copy}/juce_events/gone.h" "a file gone from the source")
expect_untouched("${copy}/juce_core/native/patched.cpp" "a new JUCE version")

# Patches that do not apply exactly stop the step with patch's own words, and leave no stamp
# that would let the next configure step take the copy as made.
foreach(case IN ITEMS
        "a changed context line|line 3 changed|||Hunk #1 FAILED at 2"
        "lines added above the patched ones|line 3|one more line\r\n||Hunk #1 succeeded at 3 \\(offset 1 line\\)"
        "a patch that was applied already|line 3||mended 5|Reversed \\(or previously applied\\) patch detected")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 what)
    list(GET case 1 context_line_3)
    list(GET case 2 lines_before)
    list(GET case 3 patched_line_5)
    list(GET case 4 patch_says)
    write_patch(0001-mend.patch "${context_line_3}")
    write_patched_original("line 9" "${lines_before}")
    if(patched_line_5)
        file(READ "${source}/juce_core/native/patched.cpp" text)
        string(REPLACE "line 5" "${patched_line_5}" text "${text}")
        file(WRITE "${source}/juce_core/native/patched.cpp" "${text}")
    endif()
    make_copy()
    if(result EQUAL 0)
        fail("${what}: the patch was taken:\n${output}")
    elseif(NOT output MATCHES "JUCE patch 0001-mend.patch does not apply exactly"
           OR NOT output MATCHES "${patch_says}")
        fail("${what}: the step did not stop with patch's words '${patch_says}':\n${output}")
    endif()
    expect_no_file("${stamp}" "${what}")
endforeach()

# Mended again, and a patch taken away: its file is the original again.
write_patch(0001-mend.patch "line 3")
write_patched_original("line 9" "")
expect_copy_made("the patch mended")
expect_text("${copy}/juce_core/native/patched.cpp" "mended 5\n" "the patch mended")
file(REMOVE "${patches}/0001-mend.patch")
expect_copy_made("the patch removed")
expect_as_in_source(juce_core/native/patched.cpp "the patch removed")

get_property(failures GLOBAL PROPERTY failures)
if(failures)
    message(FATAL_ERROR "JUCE's patched copy:${failures}")
endif()
message(STATUS "JUCE's patched copy: every case holds")
