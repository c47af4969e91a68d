desktop/qbxdesktop_autogen/timestamp: \
  /work/main/desktop/CMakeLists.txt \
  /work/main/desktop/cuAppEx.cpp \
  /work/main/desktop/cuAppEx.h \
  /work/main/desktop/cuAppExRegistry.cpp \
  /work/main/desktop/cuAppExRegistry.h \
  /usr/bin/cmake
