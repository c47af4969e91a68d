# CMake generated Testfile for 
# Source directory: /work/main/tests/datastore
# Build directory: /work/main/build/tests/datastore
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[datastore_tst_badinput]=] "/work/main/build/bin/datastore_tst_badinput")
set_tests_properties([=[datastore_tst_badinput]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/datastore/CMakeLists.txt;5;qbx_add_test;/work/main/tests/datastore/CMakeLists.txt;0;")
add_test([=[datastore_tst_datafile]=] "/work/main/build/bin/datastore_tst_datafile")
set_tests_properties([=[datastore_tst_datafile]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/datastore/CMakeLists.txt;5;qbx_add_test;/work/main/tests/datastore/CMakeLists.txt;0;")
add_test([=[datastore_tst_document]=] "/work/main/build/bin/datastore_tst_document")
set_tests_properties([=[datastore_tst_document]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/datastore/CMakeLists.txt;5;qbx_add_test;/work/main/tests/datastore/CMakeLists.txt;0;")
add_test([=[datastore_tst_header]=] "/work/main/build/bin/datastore_tst_header")
set_tests_properties([=[datastore_tst_header]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/datastore/CMakeLists.txt;5;qbx_add_test;/work/main/tests/datastore/CMakeLists.txt;0;")
add_test([=[datastore_tst_sections]=] "/work/main/build/bin/datastore_tst_sections")
set_tests_properties([=[datastore_tst_sections]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/datastore/CMakeLists.txt;5;qbx_add_test;/work/main/tests/datastore/CMakeLists.txt;0;")
