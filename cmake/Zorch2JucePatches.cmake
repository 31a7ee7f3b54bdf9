# JUCE's own faults, mended in the build tree: a module with patches is copied below the build
# folder, patched there, and its sources are compiled from the copy. Debian's files under /usr
# stay as they are. Each patch in cmake/juce-patches/<module>-<fault>.patch says which fault it
# mends and why; it must apply cleanly, or configuring stops.

set(ZORCH2_JUCE_PATCH_DIR "${CMAKE_CURRENT_LIST_DIR}/juce-patches")

function(zorch2_patch_juce_module module)
    file(GLOB patches "${ZORCH2_JUCE_PATCH_DIR}/${module}-*.patch")
    list(SORT patches)

    if(NOT patches)
        return()
    endif()

    get_target_property(modules_path ${module} INTERFACE_JUCE_MODULE_PATH)
    set(original "${modules_path}/${module}")
    set(copies "${CMAKE_BINARY_DIR}/juce-patched")
    set(copy "${copies}/${module}")

    # Copied again only when JUCE or a patch changed, so that a new configure run does not make
    # the module compile again.
    set(fingerprint "${JUCE_VERSION} ${original}")
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" hash)
        string(APPEND fingerprint " ${hash}")
    endforeach()

    set(stamp "${copies}/${module}.stamp")
    set(previous "")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" previous)
    endif()

    if(NOT previous STREQUAL fingerprint OR NOT EXISTS "${copy}")
        file(REMOVE_RECURSE "${copy}")
        file(COPY "${original}" DESTINATION "${copies}")

        foreach(patch IN LISTS patches)
            execute_process(
                COMMAND patch -p1 --forward --batch --quiet -i "${patch}"
                WORKING_DIRECTORY "${copies}"
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)

            if(NOT result EQUAL 0)
                file(REMOVE_RECURSE "${copy}")
                message(FATAL_ERROR "JUCE patch ${patch} does not apply to ${original}:\n${output}")
            endif()
        endforeach()

        file(WRITE "${stamp}" "${fingerprint}")
    endif()

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    get_target_property(sources ${module} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${original}/" "${copy}/")
    set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

zorch2_patch_juce_module(juce_core)
