# CMake generated Testfile for 
# Source directory: /work/main/tests/framework
# Build directory: /work/main/build/tests/framework
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[framework_tst_dialogservices]=] "/work/main/build/bin/framework_tst_dialogservices")
set_tests_properties([=[framework_tst_dialogservices]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/framework/CMakeLists.txt;5;qbx_add_test;/work/main/tests/framework/CMakeLists.txt;0;")
add_test([=[framework_tst_recentfiles]=] "/work/main/build/bin/framework_tst_recentfiles")
set_tests_properties([=[framework_tst_recentfiles]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/framework/CMakeLists.txt;5;qbx_add_test;/work/main/tests/framework/CMakeLists.txt;0;")
add_test([=[framework_tst_registry]=] "/work/main/build/bin/framework_tst_registry")
set_tests_properties([=[framework_tst_registry]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/framework/CMakeLists.txt;5;qbx_add_test;/work/main/tests/framework/CMakeLists.txt;0;")
add_test([=[framework_tst_settingsservices]=] "/work/main/build/bin/framework_tst_settingsservices")
set_tests_properties([=[framework_tst_settingsservices]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/framework/CMakeLists.txt;5;qbx_add_test;/work/main/tests/framework/CMakeLists.txt;0;")
add_test([=[framework_tst_startuptools]=] "/work/main/build/bin/framework_tst_startuptools")
set_tests_properties([=[framework_tst_startuptools]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/framework/CMakeLists.txt;5;qbx_add_test;/work/main/tests/framework/CMakeLists.txt;0;")
add_test([=[framework_tst_stringtools]=] "/work/main/build/bin/framework_tst_stringtools")
set_tests_properties([=[framework_tst_stringtools]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/framework/CMakeLists.txt;5;qbx_add_test;/work/main/tests/framework/CMakeLists.txt;0;")
add_test([=[framework_tst_systemtools]=] "/work/main/build/bin/framework_tst_systemtools")
set_tests_properties([=[framework_tst_systemtools]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/framework/CMakeLists.txt;5;qbx_add_test;/work/main/tests/framework/CMakeLists.txt;0;")
