// The file header reader and its record: the input is a whole data file,
// opened by the document as the program opens one. Whatever the header holds
// must end in an open or a clear error before any password costs work: the
// password dialog is cancelled, except for a header with an empty verifier,
// where a password goes on to the envelope (cheap keys in the fuzz build).
#include "FuzzEnv.h"

#include "cuDataFile.h"
#include "cuDataFileSections.h"
#include "pDataFileParser.h"

namespace {
constexpr int HeaderLength = 1224;
}

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    qbxfuzz::Start(pArgc, pArgv);
    qbxfuzz::Modal().fnPassword = [](QVariantMap& v) {
        const bool fEmptyVerifier = v.value(QStringLiteral("sPW")).toString().isEmpty();
        v.insert(QStringLiteral("chkCancel"), !fEmptyVerifier);
        if (fEmptyVerifier)
            v.insert(QStringLiteral("txtPW"), QStringLiteral("Fuzz-Kennwort"));
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const QString sPath = qbxfuzz::PutFile(QStringLiteral("daten.qbx"), pData, nSize);
    pDataFileParser doc;
    // No lock file: the target opens only to read.
    doc.SetLockWhileOpen(false);
    bool fCreateNewDataFile = false;
    bool fOpened = false;
    try {
        fOpened = doc.OpenFile(sPath, fCreateNewDataFile);
    } catch (const tmfw::FwError&) {
        if (doc.DataFile() || !doc.DataFilename().isEmpty())
            qbxfuzz::Fail("a refused open left a data file behind");
        return 0;
    }
    if (fCreateNewDataFile)
        qbxfuzz::Fail("an existing file was taken for a new one");
    if (fOpened) {
        if (!doc.DataFile() || doc.DataFile()->Sections().Count() == 0)
            qbxfuzz::Fail("an open without entries");
        // The record gives back exactly the header it read.
        if (doc.IsEnciphered()) {
            const QByteArray header = qbxfuzz::St().TextToAnsi(doc.HeaderText());
            if (header.size() != HeaderLength ||
                header != QByteArray(reinterpret_cast<const char*>(pData), HeaderLength))
                qbxfuzz::Fail("the header record differs from the header read");
        }
    }
    return 0;
}
