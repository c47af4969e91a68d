// Test set-up shared by every test executable: a private home for settings and
// files, the scripted modal handler, and the framework loaded from the build.
#pragma once

#include "ScriptedModal.h"

#include <QString>
#include <QTemporaryDir>

namespace qbxtest {

// Points HOME, the XDG folders and QStandardPaths at a fresh temporary folder.
// Call before the application object exists.
void IsolateEnvironment();
// The temporary home made by IsolateEnvironment.
QString HomeDir();
// The scripted handler installed for the whole run.
ScriptedModal& Modal();
// Loads the framework from the build tree (once) and installs the scripted
// modal handler. Fails the process when the framework cannot be loaded.
void StartFramework();
// The exit code of a run: lQExecResult, or a failure when a form went
// unscripted where no test function could be failed for it.
int FinishRun(int lQExecResult);

} // namespace qbxtest

// Like QTEST_MAIN, with the isolation done before QApplication is created and
// the framework started after.
#define QBX_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        qbxtest::IsolateEnvironment();                                                             \
        QApplication app(argc, argv);                                                              \
        qbxtest::StartFramework();                                                                 \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return qbxtest::FinishRun(QTest::qExec(&tc, argc, argv));                                  \
    }
