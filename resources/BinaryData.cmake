# The editor's embedded images, compiled into the shared code as the BinaryData namespace.
# A small program of our own writes BinaryData.h/.cpp at build time from the PNG files.
set(TOVAK_EMBEDDED_IMAGES
    logo_vk7.png
    logo_vusk_k7.png
    panel_metal.png
    knob_strip.png
    knob_output_strip.png
    vu_meter.png)
list(TRANSFORM TOVAK_EMBEDDED_IMAGES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)

add_executable(TovakEmbedResources ${CMAKE_CURRENT_LIST_DIR}/embed/EmbedResources.cpp)

set(TOVAK_BINARY_DATA_DIR ${CMAKE_BINARY_DIR}/resources/BinaryData)
add_custom_command(
    OUTPUT ${TOVAK_BINARY_DATA_DIR}/BinaryData.h ${TOVAK_BINARY_DATA_DIR}/BinaryData.cpp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOVAK_BINARY_DATA_DIR}
    COMMAND TovakEmbedResources ${TOVAK_BINARY_DATA_DIR} ${TOVAK_EMBEDDED_IMAGES}
    DEPENDS TovakEmbedResources ${TOVAK_EMBEDDED_IMAGES}
    COMMENT "Embedding the editor's images"
    VERBATIM)

# Position-independent, since it ends up inside the VST3 module.
add_library(TovakBinaryData STATIC
    ${TOVAK_BINARY_DATA_DIR}/BinaryData.cpp
    ${TOVAK_BINARY_DATA_DIR}/BinaryData.h)
set_target_properties(TovakBinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(TovakBinaryData PUBLIC ${TOVAK_BINARY_DATA_DIR})
