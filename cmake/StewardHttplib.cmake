# cpp-httplib has no CMake package; its library was built with OpenSSL, zlib
# and brotli, and the header's declarations depend on those switches. Every
# program that speaks HTTP links this one target.
include_guard(GLOBAL)
find_package(OpenSSL 3 REQUIRED)
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)
add_library(StewardHttplib INTERFACE)
target_include_directories(StewardHttplib INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_link_libraries(StewardHttplib INTERFACE ${HTTPLIB_LIBRARY} OpenSSL::SSL OpenSSL::Crypto)
target_compile_definitions(StewardHttplib INTERFACE
  CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT CPPHTTPLIB_BROTLI_SUPPORT)
