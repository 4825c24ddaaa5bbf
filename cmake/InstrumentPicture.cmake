# The instrument picture behind the main page. resources/instrument.png is committed; the generator
# that made it is built too, so a test can check the two still agree.
find_package(ZLIB REQUIRED)
add_executable(instrument_picture ${CMAKE_CURRENT_SOURCE_DIR}/resources/generator/InstrumentPictureGenerator.cpp)
target_link_libraries(instrument_picture PRIVATE ZLIB::ZLIB)
# No fused multiply-adds: the pixels must not depend on which instructions the compiler picks.
target_compile_options(instrument_picture PRIVATE -ffp-contract=off -Wall -Wextra)

juce_add_binary_data(TinarPictureData
    HEADER_NAME TinarPictureData.h
    NAMESPACE TinarPictureData
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resources/instrument.png)
target_link_libraries(KivraTinar PRIVATE TinarPictureData)
