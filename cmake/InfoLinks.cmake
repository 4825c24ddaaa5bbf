# The INFO page's links are settings of the build: a row label (the website's is fixed), the text
# shown and the address. A link without an address is left off the page; all are empty by default.
set(TINAR_WEBSITE_TEXT "" CACHE STRING "Text of the INFO page's website link (its address when empty)")
set(TINAR_WEBSITE_URL "" CACHE STRING "Address of the INFO page's website link (http or https); empty hides it")
set(TINAR_SOCIAL_LABEL "" CACHE STRING "Row label of the INFO page's social link: the network's name")
set(TINAR_SOCIAL_TEXT "" CACHE STRING "Text of the INFO page's social link (its address when empty)")
set(TINAR_SOCIAL_URL "" CACHE STRING "Address of the INFO page's social link (http or https); empty hides it")
set(TINAR_CHAT_LABEL "" CACHE STRING "Row label of the INFO page's chat link: the service's name")
set(TINAR_CHAT_TEXT "" CACHE STRING "Text of the INFO page's chat link (its address when empty)")
set(TINAR_CHAT_URL "" CACHE STRING "Address of the INFO page's chat link (http or https); empty hides it")

# The values become C string literals: nothing that could end the literal or reach a shell.
set(tinar_info_definitions)
foreach(name WEBSITE_TEXT WEBSITE_URL SOCIAL_LABEL SOCIAL_TEXT SOCIAL_URL CHAT_LABEL CHAT_TEXT CHAT_URL)
    set(value "${TINAR_${name}}")
    if(value MATCHES "[\"\\\\;]" OR value MATCHES "[\r\n\t]")
        message(FATAL_ERROR "TINAR_${name} must not contain quotes, backslashes, semicolons or line breaks")
    endif()
    if(name MATCHES "_URL$" AND NOT value STREQUAL "" AND NOT value MATCHES "^https?://[^ ]+$")
        message(FATAL_ERROR "TINAR_${name} '${value}' is not an http or https address without blanks")
    endif()
    list(APPEND tinar_info_definitions "TINAR_${name}=\"${value}\"")
endforeach()

# Only the file that holds the links sees these, so changing them rebuilds only it.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/editor/InfoLinks.cpp PROPERTIES
    COMPILE_DEFINITIONS "${tinar_info_definitions}")
