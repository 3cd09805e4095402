# SPDX-License-Identifier: MIT
quelmar_test(manager_tests
  manager/IdentityTest.cpp
  manager/SimpleOperationsTest.cpp
  manager/ErrorTextTest.cpp
  manager/EventsTest.cpp
  manager/ServicesTest.cpp
  manager/ConcurrencyTest.cpp)
