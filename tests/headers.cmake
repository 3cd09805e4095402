# Every SDK header compiles on its own, as C++17 and as C++20, without warnings.
# A header that needs another one it does not include fails the build here.
file(GLOB QUELMAR_SDK_HEADERS RELATIVE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/include/quelmar/*.h)
foreach(standard 17 20)
  set(sources)
  foreach(header ${QUELMAR_SDK_HEADERS})
    string(MAKE_C_IDENTIFIER ${header} stem)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/headers/${stem}_cxx${standard}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include <${header}>\n#include <${header}>\n")
    list(APPEND sources ${source})
  endforeach()
  add_library(sdk_headers_cxx${standard} OBJECT ${sources})
  target_link_libraries(sdk_headers_cxx${standard} PRIVATE quelmar_sdk)
  set_target_properties(sdk_headers_cxx${standard} PROPERTIES CXX_STANDARD ${standard} CXX_EXTENSIONS OFF)
  target_compile_options(sdk_headers_cxx${standard} PRIVATE -Wall -Wextra -Werror)
endforeach()

# A decoder whose interfaces are listed with ISourceFactory not directly followed
# by ISourceKinds is refused by the compiler, with the reason.
add_test(NAME sdk_factory_order_checked COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only
  -I${PROJECT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/headers/WrongFactoryOrder.cpp)
set_tests_properties(sdk_factory_order_checked PROPERTIES TIMEOUT 120
  PASS_REGULAR_EXPRESSION "ISourceFactory must be directly followed by ISourceKinds")
