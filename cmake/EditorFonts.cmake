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
