# JUCE 7.0.5's VST3 wrapper is compiled from a copy in the build tree with two mends; the packaged
# module sources stay as they are, and everything else of the wrapper is built as shipped.
# - patches/juce-vst3-private-data-size.patch: the wrapper appends a private block (the bypass
#   state) to the state chunk and, on restore, trusts the size stored before its "JUCEPrivateData"
#   tag; a damaged size made it read far outside the host's buffer and crash the host. A trailer
#   whose size does not fit now counts as absent.
# - patches/juce-vst3-host-program-values.patch: a program that the host selects through its
#   Program parameter sent every changed value back to the host as an edit. A host that gets an
#   edit on a thread other than its own passes it on later, after a restore or a move of its own,
#   and so took the restored or moved value back. The values now go to the controller, and the host
#   re-reads them all (kParamValuesChanged), as it does after a restore.

find_program(TINAR_PATCH_PROGRAM patch REQUIRED)

set(TINAR_CLIENT_MODULE "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
# Off only for scripts/tsan.sh --without-program-patch: the host test against the program handling as shipped.
option(TINAR_PATCH_PROGRAM_VALUES "Apply juce-vst3-host-program-values.patch to the VST3 client" ON)
set(TINAR_CLIENT_PATCHES "${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-private-data-size.patch")
if(TINAR_PATCH_PROGRAM_VALUES)
    list(APPEND TINAR_CLIENT_PATCHES "${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-host-program-values.patch")
endif()
set(TINAR_CLIENT_COPY_ROOT "${CMAKE_BINARY_DIR}/juce-patched")
set(TINAR_CLIENT_COPY "${TINAR_CLIENT_COPY_ROOT}/juce_audio_plugin_client")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TINAR_CLIENT_PATCHES})

# The copy is made again only when a patch or the packaged wrapper changed, so a plain reconfigure
# does not rebuild the client.
file(SHA256 "${TINAR_CLIENT_MODULE}/VST3/juce_VST3_Wrapper.cpp" stamp_text)
foreach(patch_file IN LISTS TINAR_CLIENT_PATCHES)
    file(SHA256 "${patch_file}" patch_hash)
    string(APPEND stamp_text " ${patch_hash}")
endforeach()
set(stamp_file "${TINAR_CLIENT_COPY_ROOT}/stamp.txt")
set(old_stamp "")
if(EXISTS "${stamp_file}")
    file(READ "${stamp_file}" old_stamp)
endif()

if(NOT old_stamp STREQUAL stamp_text OR NOT EXISTS "${TINAR_CLIENT_COPY}")
    file(REMOVE_RECURSE "${TINAR_CLIENT_COPY_ROOT}")
    file(COPY "${TINAR_CLIENT_MODULE}" DESTINATION "${TINAR_CLIENT_COPY_ROOT}")
    foreach(patch_file IN LISTS TINAR_CLIENT_PATCHES)
        execute_process(
            COMMAND "${TINAR_PATCH_PROGRAM}" -p1 --forward --batch --quiet -i "${patch_file}"
            WORKING_DIRECTORY "${TINAR_CLIENT_COPY}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            file(REMOVE_RECURSE "${TINAR_CLIENT_COPY_ROOT}")
            message(FATAL_ERROR "The VST3 client patch ${patch_file} does not apply to ${TINAR_CLIENT_MODULE}:\n${patch_output}")
        endif()
    endforeach()
    file(WRITE "${stamp_file}" "${stamp_text}")
endif()

# The wrapper target lists the module's sources; point them at the patched copy.
get_target_property(client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM client_sources REPLACE "^${TINAR_CLIENT_MODULE}/" "${TINAR_CLIENT_COPY}/")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${client_sources}")
list(FILTER client_sources INCLUDE REGEX "^${TINAR_CLIENT_COPY}/")
if(NOT client_sources)
    message(FATAL_ERROR "The VST3 client's sources were not found under ${TINAR_CLIENT_MODULE}")
endif()
