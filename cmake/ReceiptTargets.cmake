# Shared compile settings and helpers for libraries, executables and tests.
include(GoogleTest OPTIONAL)

# lld links the test and benchmark programs, which hold nearly every library,
# several times faster than the default linker.
option(RECEIPT_LLD "Link with lld when the compiler can use it" ON)
if(RECEIPT_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld RECEIPT_HAVE_LLD)
  if(RECEIPT_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

add_library(receipt_options INTERFACE)
target_compile_options(receipt_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wno-missing-field-initializers>)
target_compile_definitions(receipt_options INTERFACE
  QT_USE_QSTRINGBUILDER QT_FORCE_ASSERTS _GLIBCXX_ASSERTIONS)
if(RECEIPT_WERROR)
  target_compile_options(receipt_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
endif()
# In a batch every source is an included file, and GCC then warns of any type
# from an anonymous namespace used in a class, as if it were in a header. Each
# source is compiled alone with that warning in developers' builds.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(receipt_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
if(RECEIPT_SANITIZE)
  target_compile_options(receipt_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(receipt_options INTERFACE -fsanitize=address,undefined)
endif()

# receipt_add_library(name SOURCES ... LIBS ...): a static library of one area.
function(receipt_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC receipt_options ${ARG_LIBS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# receipt_add_test(name SOURCES ... LIBS ... [GUI]): one GoogleTest program of an
# area, run by CTest with its cases discovered at test time. GUI tests get a
# QApplication on the offscreen platform; the others a QCoreApplication.
function(receipt_add_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE receipt_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE receipt_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE receipt_options receipt_test_support ${ARG_LIBS})
  # Tests copy the program folder's local databases: building one test target
  # alone builds them too.
  if(TARGET receipt_app_folder)
    add_dependencies(${name} receipt_app_folder)
  endif()
  target_compile_definitions(${name} PRIVATE
    RECEIPT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    RECEIPT_BINARY_DIR="${PROJECT_BINARY_DIR}"
    RECEIPT_APP_DIR="${RECEIPT_APP_DIR}"
    RECEIPT_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Each property takes one value here: the discovery passes the properties on
  # as one flat list, so a value that is itself a list would shift the pairs.
  # The program's name is its cases' label (ctest -L '^server_tests$').
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name}
               TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "LC_ALL=set:C.UTF-8")
endfunction()
