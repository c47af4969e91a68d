// The envelope opener: the input is a data file (header and body). A body that
// is an envelope is opened with a fixed password and the header as the bound
// context, as the document opens one, and what opens is parsed as a
// deciphered body. Any other body is sealed and opened again: it must come
// back exactly, and not open behind another header.
//
// The fuzz build derives keys at the smallest cost whatever the envelope
// names (QBX_FUZZ_CHEAP_KEYS), so files of the real program never open here;
// seeds that open are made by this target itself:
//   QBX_FUZZ_SEAL=<text file> fuzz_envelope > seed
// writes a data file head (the first 1224 bytes of QBX_FUZZ_HEADER, or
// spaces) and the text sealed under the fixed password (bound to that head,
// or as an earlier build sealed it with QBX_FUZZ_UNBOUND=1).
#include "FuzzEnv.h"

#include "cuDataFile.h"
#include "cuDataFileSections.h"

#include <unistd.h>

namespace {

constexpr qsizetype HeaderLength = 1224;
const QString Password = QStringLiteral("Fuzz-Kennwort");

QByteArray ReadAll(const QString& sPath)
{
    QFile f(sPath);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(sPath));
        std::exit(3);
    }
    return f.readAll();
}

void SealSeedAndExit(const QString& sTextFile)
{
    QByteArray header(HeaderLength, ' ');
    const QString sHeaderFile = qEnvironmentVariable("QBX_FUZZ_HEADER");
    if (!sHeaderFile.isEmpty())
        header = ReadAll(sHeaderFile).left(HeaderLength).leftJustified(HeaderLength, ' ');
    // An envelope of an earlier build (algorithm 1) does not bind the header.
    const bool fUnbound = qEnvironmentVariableIsSet("QBX_FUZZ_UNBOUND");
    const QByteArray sealed = qbxfuzz::St().KeyedTransform(ReadAll(sTextFile), Password,
                                                           fUnbound ? QByteArray() : header);
    const QByteArray out = header + sealed;
    const bool fOk = ::write(STDOUT_FILENO, out.constData(), size_t(out.size())) == out.size();
    std::exit(fOk ? 0 : 3);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    qbxfuzz::Start(pArgc, pArgv);
    const QString sSeal = qEnvironmentVariable("QBX_FUZZ_SEAL");
    if (!sSeal.isEmpty())
        SealSeedAndExit(sSeal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const auto* p = reinterpret_cast<const char*>(pData);
    const qsizetype nHeader = qMin<qsizetype>(HeaderLength, qsizetype(nSize));
    const QByteArray header = QByteArray::fromRawData(p, nHeader);
    const QByteArray body = QByteArray::fromRawData(p + nHeader, qsizetype(nSize) - nHeader);
    tmfw::IStringTools& st = qbxfuzz::St();

    if (st.IsKeyedEnvelope(body)) {
        const tmfw::KeyedEnvelopeInfo info = st.DescribeKeyedEnvelope(body);
        QByteArray plain;
        try {
            plain = st.KeyedTransform(body, Password, header);
        } catch (const tmfw::FwError&) {
            return 0;
        }
        if (!info.fValid)
            qbxfuzz::Fail("an envelope with parameters out of range was opened");
        cuDataFile file;
        try {
            file.BufferRead(st.DecodeText(plain));
        } catch (const tmfw::FwError&) {
        }
        return 0;
    }

    const QByteArray sealed = st.KeyedTransform(body, Password, header);
    if (!st.IsKeyedEnvelope(sealed))
        qbxfuzz::Fail("sealing gave no envelope");
    QByteArray opened;
    try {
        opened = st.KeyedTransform(sealed, Password, header);
    } catch (const tmfw::FwError&) {
        qbxfuzz::Fail("a sealed text does not open");
    }
    if (opened != body)
        qbxfuzz::Fail("a sealed text opens to another text");
    if (!header.isEmpty()) {
        QByteArray other(header.constData(), header.size());
        other[other.size() / 2] = char(other[other.size() / 2] ^ 0x01);
        bool fOpensElsewhere = true;
        try {
            (void)st.KeyedTransform(sealed, Password, other);
        } catch (const tmfw::FwError&) {
            fOpensElsewhere = false;
        }
        if (fOpensElsewhere)
            qbxfuzz::Fail("a body opens behind another header");
    }
    return 0;
}
