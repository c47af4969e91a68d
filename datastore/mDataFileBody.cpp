#include "mDataFileBody.h"

#include "mDataFileMsg.h"
#include "muFwHlp.h"

#include "tmfw/SecretBytes.h"

using namespace tmfw;

namespace qbx {

namespace {

// A body that cannot be opened for a reason other than the password keeps
// the number of 1163, which callers know, but not its advice to check the
// password: the reason says what is wrong instead.
[[noreturn]] void RaiseUnreadableBody(const QString& sWhy)
{
    throw FwError(1163, sWhy);
}

} // namespace

std::unique_ptr<cuDataFile> OpenDataFileBytes(QByteArray& content, const QString& sPW,
                                              const QString& sPath)
{
    auto pData = std::make_unique<cuDataFile>();
    // Its messages name the file (1156, 1157), never ''.
    pData->SetFileName(sPath);
    try {
        if (!cuDataFileHeader::Starts(content)) {
            // A header-less data file is a plain-text form, as the export writes it.
            pData->BufferReadUtf8(content, true);
        } else {
            if (content.size() <= cuDataFileHeader::Length)
                RaiseUnreadableBody(
                    QStringLiteral("Die Datei '%1' ist unvollständig oder keine Datendatei.")
                        .arg(sPath));
            // The header is authenticated with the body: another file's body
            // behind this header does not open.
            const cuDataFileHeader header = cuDataFileHeader::FromBytes(content);
            const QByteArray headerBytes = content.left(cuDataFileHeader::Length);
            QByteArrayView plain;
            try {
                plain = fwStringTools().KeyedOpenInPlace(content, cuDataFileHeader::Length, sPW,
                                                         headerBytes);
            } catch (...) {
                // Only a password the header's verifier accepts tells a
                // damaged body from a wrong password (an empty verifier
                // accepts any).
                QString sVerifier;
                try {
                    sVerifier = header.StoredVerifier();
                } catch (const FwError&) {
                }
                if (sVerifier.isEmpty() || !header.Accepts(sPW))
                    DataFileRaise(pData->ErrorService(), -1163, {}, {});
                RaiseUnreadableBody(
                    QStringLiteral("Die Datei '%1' ist beschädigt: Das Kennwort passt zu ihrem "
                                   "Dateikopf, aber ihr verschlüsselter Inhalt lässt sich "
                                   "damit nicht öffnen. Er wurde verändert, ist unvollständig "
                                   "oder gehört zu einer anderen Datei.")
                        .arg(sPath));
            }
            pData->BufferReadUtf8(plain, false);
        }
    } catch (...) {
        SecretBytes::WipeBytes(content);
        throw;
    }
    SecretBytes::WipeBytes(content);
    return pData;
}

bool PasswordOpens(const QByteArray& content, const QString& sPW)
{
    if (!cuDataFileHeader::Starts(content))
        return true;
    if (sPW.isEmpty())
        return false;
    try {
        return cuDataFileHeader::FromBytes(content).Accepts(sPW);
    } catch (const FwError&) {
        // A header without a readable verifier is opened by no password.
        return false;
    }
}

QByteArray SealDataFile(cuDataFile& data, const cuDataFileHeader& header, const QString& sPW)
{
    // The body never carries the export's separator lines: the reader of a
    // deciphered body does not drop them.
    QByteArray content = data.GetTextUtf8(false);
    SealBodyText(content, header, sPW);
    return content;
}

void SealBodyText(QByteArray& content, const cuDataFileHeader& header, const QString& sPW)
{
    IStringTools& st = fwStringTools();
    // The header goes into the envelope's authentication: a body opens only
    // behind the header it was saved with. A header of version 2 splits the
    // body key from the master key its verifier came from (cached since the
    // verifier was made or checked, so no new derivation).
    bool fProved = false;
    try {
        const QByteArray headerBytes = header.Bytes();
        fProved = st.KeyedSealInPlace(content, headerBytes, sPW, headerBytes, header.SealSalt());
    } catch (...) {
        SecretBytes::WipeBytes(content);
        throw;
    }
    if (!fProved) {
        SecretBytes::WipeBytes(content);
        fwErrRaise(-148, QString(), QString());
    }
}

} // namespace qbx
