// What every fuzz target sets up once, in LLVMFuzzerInitialize: a private home
// and scratch folder, the application object, the framework loaded from the
// fuzz build and a modal handler that never waits for anyone.
#pragma once

#include "cuFwInit.h"
#include "mFwModal.h"
#include "muFwHlp.h"

#include "tmfw/FwError.h"
#include "tmfw/IModalHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace qbxfuzz {

// Answers the password dialog through a callback; every other dialog is
// cancelled and every message box confirmed.
class FuzzModal final : public tmfw::IModalHandler
{
public:
    std::function<void(QVariantMap&)> fnPassword;

    int MessageBox(const QString&, const QString&, int) override { return tmfw::IdOk; }
    QString InputBox(const QString&, const QString&, const QString&) override { return {}; }
    QString FileDialog(bool, const QString&, const QString&, const QString&, const QString&, int,
                       QWidget*) override
    {
        return {};
    }
    bool FontDialog(tmfw::FontChoice&) override { return false; }
    int ShowForm(const QString& sFormName, QVariantMap& vData) override
    {
        if (sFormName == QLatin1String("frmPassword") && fnPassword) {
            fnPassword(vData);
            return vData.value(QStringLiteral("chkCancel"), true).toBool() ? tmfw::IdCancel
                                                                           : tmfw::IdOk;
        }
        vData.insert(QStringLiteral("chkCancel"), true);
        return tmfw::IdCancel;
    }
};

inline FuzzModal& Modal()
{
    static FuzzModal modal;
    return modal;
}

// A scratch folder for the files a target writes, in memory where possible.
inline QString ScratchDir()
{
    static QTemporaryDir* pDir = nullptr;
    if (!pDir) {
        const QString sBase = QDir(QStringLiteral("/dev/shm")).exists() &&
                                      QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                  ? QStringLiteral("/dev/shm")
                                  : QDir::tempPath();
        pDir = new QTemporaryDir(sBase + QStringLiteral("/qbxfuzz-XXXXXX"));
        if (!pDir->isValid()) {
            std::fprintf(stderr, "no scratch folder\n");
            std::exit(3);
        }
    }
    return pDir->path();
}

inline void Start(int* pArgc, char*** pArgv)
{
    // The home and the settings go to the scratch folder: a target must not
    // touch the user's own.
    const QString sHome = ScratchDir() + QStringLiteral("/home");
    QDir().mkpath(sHome + QStringLiteral("/config"));
    qputenv("HOME", sHome.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (sHome + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (sHome + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (sHome + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", sHome.toLocal8Bit());
    new QCoreApplication(*pArgc, *pArgv);
    fwSetModalHandler(&Modal());
    cuFwInit::SetLibrarySearchPath({QStringLiteral(QBX_FUZZ_BIN_DIR)});
    try {
        cuFwInit init;
        init.Init();
    } catch (const tmfw::FwError& e) {
        std::fprintf(stderr, "framework not loaded: %s\n", qPrintable(e.Description()));
        std::exit(3);
    }
}

inline tmfw::IStringTools& St()
{
    return fwApp()->Library().StringTools();
}

// Writes bytes to a file of the scratch folder, replacing what was there.
inline QString PutFile(const QString& sName, const uint8_t* pData, size_t nSize)
{
    const QString sPath = ScratchDir() + QLatin1Char('/') + sName;
    QFile f(sPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char*>(pData), qint64(nSize)) != qint64(nSize)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sPath));
        std::abort();
    }
    return sPath;
}

// A failed property: a finding like a crash.
[[noreturn]] inline void Fail(const char* szWhat)
{
    std::fprintf(stderr, "FUZZ PROPERTY FAILED: %s\n", szWhat);
    std::abort();
}

} // namespace qbxfuzz
