# The editor's embedded images, compiled into the shared code as the BinaryData namespace.
add_library(TovakBinaryData INTERFACE)
