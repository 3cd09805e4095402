quelmar_test(manager_tests
  manager/IdentityTest.cpp)
