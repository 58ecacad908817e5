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
# The header must then be read with the options the library was built with
# (its pkg-config flags): without them httplib::Client and Request are smaller
# in our code than in the library, whose constructors write past the end of
# objects on our stack.
pkg_check_modules(HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
if(HTTPLIB_FOUND)
  target_link_libraries(receipt_httplib INTERFACE PkgConfig::HTTPLIB)
else()
  find_library(HTTPLIB_LIBRARY cpp-httplib)
  if(HTTPLIB_LIBRARY)
    message(FATAL_ERROR "${HTTPLIB_LIBRARY} is compiled, but its pkg-config file (cpp-httplib.pc) that "
                        "names the options it was built with is missing")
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
