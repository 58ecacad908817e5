# Every third-party library, found once here so that the areas only link targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Sql Network PrintSupport Concurrent Test Svg
             OPTIONAL_COMPONENTS Pdf PdfWidgets Multimedia MultimediaWidgets)
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(FREEXL REQUIRED IMPORTED_TARGET freexl)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# The reference server's HTTP layer (event-driven: no thread per connection).
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)

find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(receipt_httplib INTERFACE)
target_include_directories(receipt_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_link_libraries(receipt_httplib INTERFACE Threads::Threads)
# Debian ships cpp-httplib compiled: the header declares, the library defines.
find_library(HTTPLIB_LIBRARY cpp-httplib)
if(HTTPLIB_LIBRARY)
  target_link_libraries(receipt_httplib INTERFACE ${HTTPLIB_LIBRARY})
  # A library built with OpenSSL has classes with more members than the header
  # declares without it (a client object writes past the one a caller made on
  # its stack): the header is read as the library was built.
  file(STRINGS ${HTTPLIB_LIBRARY} HTTPLIB_SSL_BUILD LIMIT_COUNT 1 REGEX "SSLClient")
  if(HTTPLIB_SSL_BUILD)
    find_package(OpenSSL REQUIRED)
    target_compile_definitions(receipt_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
    target_link_libraries(receipt_httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto)
  endif()
endif()

find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
find_library(ZINT_LIBRARY zint REQUIRED)
add_library(receipt_zint INTERFACE)
target_include_directories(receipt_zint SYSTEM INTERFACE ${ZINT_INCLUDE_DIR})
target_link_libraries(receipt_zint INTERFACE ${ZINT_LIBRARY})

find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)
add_library(receipt_gif INTERFACE)
target_include_directories(receipt_gif SYSTEM INTERFACE ${GIF_INCLUDE_DIR})
target_link_libraries(receipt_gif INTERFACE ${GIF_LIBRARY})

if(RECEIPT_BUILD_TESTS OR RECEIPT_BUILD_BENCH)
  find_package(GTest REQUIRED)
endif()
if(RECEIPT_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
