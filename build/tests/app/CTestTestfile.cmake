# CMake generated Testfile for 
# Source directory: /work/main/tests/app
# Build directory: /work/main/build/tests/app
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[app_tst_errorreporting]=] "/work/main/build/bin/app_tst_errorreporting")
set_tests_properties([=[app_tst_errorreporting]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/app/CMakeLists.txt;4;qbx_add_test;/work/main/tests/app/CMakeLists.txt;0;")
add_test([=[app_tst_messagebox]=] "/work/main/build/bin/app_tst_messagebox")
set_tests_properties([=[app_tst_messagebox]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/app/CMakeLists.txt;4;qbx_add_test;/work/main/tests/app/CMakeLists.txt;0;")
