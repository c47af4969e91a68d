# CMake generated Testfile for 
# Source directory: /work/main/tests/cli
# Build directory: /work/main/build/tests/cli
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[cli_tst_quillboxcli]=] "/work/main/build/bin/cli_tst_quillboxcli")
set_tests_properties([=[cli_tst_quillboxcli]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT "600" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;14;add_test;/work/main/tests/cli/CMakeLists.txt;2;qbx_add_test;/work/main/tests/cli/CMakeLists.txt;0;")
