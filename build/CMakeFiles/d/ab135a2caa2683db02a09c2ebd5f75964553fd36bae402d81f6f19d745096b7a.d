datastore/qbxdatastore_autogen/timestamp: \
  /work/main/datastore/CMakeLists.txt \
  /work/main/datastore/cuDataFile.cpp \
  /work/main/datastore/cuDataFile.h \
  /work/main/datastore/cuDataFileSection.cpp \
  /work/main/datastore/cuDataFileSection.h \
  /work/main/datastore/cuDataFileSections.cpp \
  /work/main/datastore/cuDataFileSections.h \
  /work/main/datastore/mDataFileMsg.cpp \
  /work/main/datastore/mDataFileMsg.h \
  /work/main/datastore/pDataFileParser.cpp \
  /work/main/datastore/pDataFileParser.h \
  /usr/bin/cmake
