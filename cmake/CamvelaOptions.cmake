# One interface target carries warnings, Qt API settings and the sanitizers of the test build.
add_library(camvela_options INTERFACE)
target_compile_options(camvela_options INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(camvela_options INTERFACE
    QT_DISABLE_DEPRECATED_BEFORE=0x050F00
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    CAMVELA_VERSION="${PROJECT_VERSION}")

if(CAMVELA_SANITIZE)
    set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(camvela_options INTERFACE ${_san})
    target_link_options(camvela_options INTERFACE ${_san})
endif()
