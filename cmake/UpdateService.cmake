# The update service is a setting of the build: its host (with an optional port) and the Ed25519
# public key that signs release entries. An empty host builds the plug-in with the updater off.
set(TINAR_UPDATE_HOST "" CACHE STRING
    "Host of the update service, optionally with :port (no scheme, no path); empty turns the updater off")
set(TINAR_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Ed25519 public key that signs release entries, 64 hexadecimal digits; required with a host")

if(NOT TINAR_UPDATE_HOST STREQUAL "")
    # A bare name, IPv4 address or bracketed IPv6 address, then an optional port: nothing that
    # could carry a scheme, a path, credentials or blanks into the request address.
    if(NOT TINAR_UPDATE_HOST MATCHES "^([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])(:[0-9]+)?$")
        message(FATAL_ERROR "TINAR_UPDATE_HOST '${TINAR_UPDATE_HOST}' is not a host name with an optional port "
                            "(no scheme, '/', '@' or blanks)")
    endif()
    if(NOT TINAR_UPDATE_PUBLIC_KEY MATCHES "^[0-9A-Fa-f]+$")
        message(FATAL_ERROR "TINAR_UPDATE_HOST is set, so TINAR_UPDATE_PUBLIC_KEY must be the release signing "
                            "key as 64 hexadecimal digits")
    endif()
    string(LENGTH "${TINAR_UPDATE_PUBLIC_KEY}" tinar_key_length)
    if(NOT tinar_key_length EQUAL 64)
        message(FATAL_ERROR "TINAR_UPDATE_PUBLIC_KEY must have 64 hexadecimal digits, not ${tinar_key_length}")
    endif()
endif()

# Only the one file that describes the service sees these, so changing them rebuilds only it.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/updater/UpdateService.cpp PROPERTIES
    COMPILE_DEFINITIONS "TINAR_UPDATE_HOST=\"${TINAR_UPDATE_HOST}\";TINAR_UPDATE_PUBLIC_KEY=\"${TINAR_UPDATE_PUBLIC_KEY}\"")
