// The plain-text import: the input is a text file as a user would import it
// (any encoding, line ends, byte-order mark, or something that is no text at
// all), imported by the document. It ends in entries or a clear error, and a
// failed import leaves the document as it was. Read straight into a body
// (quillbox-cli import), the same text gives the body a save of the imported
// entries writes, or the same refusal.
#include "FuzzEnv.h"

#include "cuDataFile.h"
#include "cuDataFileBody.h"
#include "cuDataFileSections.h"
#include "pDataFileParser.h"

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    qbxfuzz::Start(pArgc, pArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const QString sPath = qbxfuzz::PutFile(QStringLiteral("import.txt"), pData, nSize);
    cuDataFile direct;
    direct.SetOnSaveInsertCR(true);
    cuDataFileBody body(qsizetype(nSize), 0, false);
    int lDirectError = 0;
    try {
        direct.FileReadInto(sPath, body);
    } catch (const tmfw::FwError& e) {
        lDirectError = e.Number();
    }

    pDataFileParser doc;
    bool fEntries = false;
    try {
        fEntries = doc.OpenUncryptedFile(sPath);
    } catch (const tmfw::FwError& e) {
        if (doc.DataFile() || !doc.DataFilename().isEmpty() || doc.IsEnciphered())
            qbxfuzz::Fail("a refused import changed the document");
        // The rule of subjects is the document's, checked after the read.
        if (e.Number() != lDirectError &&
            !(lDirectError == 0 && e.Number() == tmfw::ErrInvalidCall))
            qbxfuzz::Fail("a text read straight into a body is refused otherwise");
        return 0;
    }
    if (lDirectError != 0)
        qbxfuzz::Fail("a text imported is refused when read straight into a body");
    if (body.Take() != doc.DataFile()->GetTextUtf8())
        qbxfuzz::Fail("a text read straight into a body gives another body than its entries");
    if (!fEntries || !doc.DataFile() || doc.DataFile()->Sections().Count() == 0)
        qbxfuzz::Fail("an import without entries");
    // An import is kept for the enciphered body: no separator lines in it.
    if (doc.DataFile()->OnSaveInsertCR())
        qbxfuzz::Fail("an import kept the plain-text form for the body");
    // The body a save would seal reads back to the same entries.
    cuDataFile again;
    try {
        again.BufferRead(doc.DataFile()->GetText());
    } catch (const tmfw::FwError&) {
        qbxfuzz::Fail("an imported text cannot be read back as a body");
    }
    if (again.Sections().Count() != doc.DataFile()->Sections().Count() ||
        again.Header() != doc.DataFile()->Header())
        qbxfuzz::Fail("an imported text reads back as a body to other entries");
    auto it = again.Sections().begin();
    for (const cuDataFileSection& e : doc.DataFile()->Sections()) {
        if (it->Name() != e.Name() || it->Value() != e.Value())
            qbxfuzz::Fail("an imported entry reads back as a body to another");
        ++it;
    }
    return 0;
}
