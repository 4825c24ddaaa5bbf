# The editor's sources (widgets included), the platform layer, and the fonts bundled into the binary.
file(GLOB_RECURSE TINAR_EDITOR_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/editor/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/platform/*.cpp)
get_target_property(TINAR_EXISTING_SOURCES KivraTinar SOURCES)
if(TINAR_EXISTING_SOURCES)
    list(REMOVE_ITEM TINAR_EDITOR_SOURCES ${TINAR_EXISTING_SOURCES})
endif()
target_sources(KivraTinar PRIVATE ${TINAR_EDITOR_SOURCES})

# The editor asks for its typefaces by name; these free-licensed static faces stand in for them on
# every system (resources/fonts says which file stands in for which name, and their licences).
set(TINAR_SYSTEM_FONT_DIR "/usr/share/fonts/truetype" CACHE PATH "Where the Debian font packages put their files")
set(TINAR_BUNDLED_FONT_FILES
    roboto/unhinted/RobotoCondensed-Light.ttf
    roboto/unhinted/RobotoCondensed-Medium.ttf
    jetbrains-mono/JetBrainsMono-Light.ttf
    jetbrains-mono/JetBrainsMono-SemiBold.ttf)
set(TINAR_BUNDLED_FONT_PATHS)
foreach(font IN LISTS TINAR_BUNDLED_FONT_FILES)
    set(path "${TINAR_SYSTEM_FONT_DIR}/${font}")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "Missing font ${path}: run scripts/install-deps.sh (fonts-roboto-unhinted, fonts-jetbrains-mono)")
    endif()
    list(APPEND TINAR_BUNDLED_FONT_PATHS "${path}")
endforeach()
juce_add_binary_data(TinarFontData
    HEADER_NAME TinarFontData.h
    NAMESPACE TinarFontData
    SOURCES ${TINAR_BUNDLED_FONT_PATHS})
target_link_libraries(KivraTinar PRIVATE TinarFontData)
