// The text form reader: bytes decoded as a data file's text is (UTF-8, else
// Windows-1252) and parsed into entries, in the plain-text form (first byte
// odd) or as a deciphered body. What parses must write back to a text that
// parses to the same header and entries, and both writers must agree.
#include "FuzzEnv.h"

#include "cuDataFile.h"
#include "cuDataFileSections.h"

#include <QList>
#include <QPair>

namespace {

struct Parsed
{
    QString sHeader;
    QList<QPair<QString, QString>> vEntries;
    bool operator==(const Parsed&) const = default;
};

Parsed Snapshot(cuDataFile& file)
{
    Parsed p;
    p.sHeader = file.Header();
    for (const cuDataFileSection& e : file.Sections())
        p.vEntries.append({e.Name(), e.Value()});
    return p;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    qbxfuzz::Start(pArgc, pArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1)
        return 0;
    const bool fPlainForm = pData[0] & 1;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(pData + 1), qsizetype(nSize - 1));
    const QString sText = qbxfuzz::St().DecodeText(bytes);

    cuDataFile file;
    file.SetOnSaveInsertCR(fPlainForm);
    try {
        file.BufferRead(sText);
    } catch (const tmfw::FwError&) {
        return 0;
    }
    if (file.Sections().Count() == 0)
        qbxfuzz::Fail("a text was read without any entry");

    const QString sWritten = file.GetText();

    cuDataFile again;
    again.SetOnSaveInsertCR(fPlainForm);
    try {
        again.BufferRead(sWritten);
    } catch (const tmfw::FwError& e) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(e.Description()),
                     qPrintable(sWritten.toUtf8().toPercentEncoding()));
        qbxfuzz::Fail("a written text cannot be read back");
    }
    if (!(Snapshot(again) == Snapshot(file))) {
        for (const Parsed& p : {Snapshot(file), Snapshot(again)}) {
            std::fprintf(stderr, "header \"%s\"\n",
                         qPrintable(p.sHeader.toUtf8().toPercentEncoding()));
            for (const auto& [sName, sValue] : p.vEntries)
                std::fprintf(stderr, "  [%s] \"%s\"\n",
                             qPrintable(sName.toUtf8().toPercentEncoding()),
                             qPrintable(sValue.toUtf8().toPercentEncoding()));
        }
        qbxfuzz::Fail("a written text reads back to other entries");
    }
    return 0;
}
