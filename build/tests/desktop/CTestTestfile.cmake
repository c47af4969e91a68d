# CMake generated Testfile for 
# Source directory: /work/main/tests/desktop
# Build directory: /work/main/build/tests/desktop
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[desktop_tst_appex]=] "/work/main/build/bin/desktop_tst_appex")
set_tests_properties([=[desktop_tst_appex]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/desktop/CMakeLists.txt;5;qbx_add_test;/work/main/tests/desktop/CMakeLists.txt;0;")
