# SPDX-License-Identifier: MIT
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

# The binary interface on the target built for: every operation of every SDK
# interface takes and returns values of one size for all compilers of the
# target, every interface is one table pointer, and the plain structures have
# their fixed layout (tests/headers/AbiCheck.h). The list of operations is read
# from the headers, so that a new one is checked without being named here.
set(abi_checks "#include \"headers/AbiCheck.h\"\n")
foreach(header ${QUELMAR_SDK_HEADERS})
  file(READ ${PROJECT_SOURCE_DIR}/include/${header} text)
  string(REGEX MATCHALL "struct I[A-Za-z0-9]+[^;{]*{|QUELMAR_CALL [A-Za-z0-9]+\\(" tokens "${text}")
  set(interface "")
  foreach(token ${tokens})
    if(token MATCHES "^struct (I[A-Za-z0-9]+)")
      set(interface ${CMAKE_MATCH_1})
      string(APPEND abi_checks "QUELMAR_ABI_INTERFACE(${interface});\n")
    elseif(token MATCHES "^QUELMAR_CALL ([A-Za-z0-9]+)\\(" AND interface)
      string(APPEND abi_checks "QUELMAR_ABI_OPERATION(${interface}, ${CMAKE_MATCH_1});\n")
    endif()
  endforeach()
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/headers/AbiOperations.cpp CONTENT "${abi_checks}")
add_library(sdk_abi OBJECT ${CMAKE_CURRENT_BINARY_DIR}/headers/AbiOperations.cpp)
target_link_libraries(sdk_abi PRIVATE quelmar_sdk)
target_include_directories(sdk_abi PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(sdk_abi PRIVATE -Wall -Wextra -Werror)

# The check refuses an operation that passes a `long` (4 bytes on Windows, where
# it is none of the exact-width types).
if(QUELMAR_WINDOWS)
  add_test(NAME sdk_abi_long_refused COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only
    -I${PROJECT_SOURCE_DIR}/include -I${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/headers/LongInInterface.cpp)
  set_tests_properties(sdk_abi_long_refused PROPERTIES TIMEOUT 120
    PASS_REGULAR_EXPRESSION "ILongCount::GetCount passes a value whose size differs between compilers")
endif()
