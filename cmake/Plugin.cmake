# The VST3 plug-in and its shared code.
find_package(JUCE CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
# JSON from outside is read by its strict parser (Debian: nlohmann-json3-dev).
find_package(nlohmann_json 3.11 CONFIG REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/UpdateService.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/InfoLinks.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PatchedVst3Client.cmake)

juce_add_plugin(KivraTinar
    PRODUCT_NAME "Kivra Tinar"
    COMPANY_NAME "Kivra Studio"
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Kvra
    PLUGIN_CODE KTnr
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Instrument Synth
    COPY_PLUGIN_AFTER_BUILD FALSE)

# The folders of the plug-in's own code; a new folder joins this list.
set(TINAR_PLUGIN_FOLDERS processor presets updater editor platform)
set(TINAR_PLUGIN_GLOBS)
foreach(folder IN LISTS TINAR_PLUGIN_FOLDERS)
    list(APPEND TINAR_PLUGIN_GLOBS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE TINAR_PLUGIN_SOURCES CONFIGURE_DEPENDS ${TINAR_PLUGIN_GLOBS})
target_sources(KivraTinar PRIVATE ${TINAR_PLUGIN_SOURCES})

target_compile_definitions(KivraTinar
    PUBLIC
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1)

# Modules and flags are PUBLIC so the processor tests can link the shared code directly.
target_link_libraries(KivraTinar
    PUBLIC
        tinar_dsp
        juce::juce_audio_processors
        juce::juce_cryptography
        juce::juce_gui_basics
        CURL::libcurl
        OpenSSL::Crypto
        nlohmann_json::nlohmann_json
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
target_include_directories(KivraTinar PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# The fonts the editor bundles live in their own file.
include(${CMAKE_CURRENT_LIST_DIR}/EditorFonts.cmake)

# The instrument picture and its generator.
include(${CMAKE_CURRENT_LIST_DIR}/InstrumentPicture.cmake)
