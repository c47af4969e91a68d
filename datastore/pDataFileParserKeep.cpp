// The document when nobody can be asked: the program is told to end (an end
// signal, the session's end) and what is unsaved must land in a file whatever
// the state of the data file on disk.
#include "pDataFileParser.h"

#include "mDataFileBody.h"
#include "mDataFileMsg.h"
#include "muFwHlp.h"

#include <QDateTime>
#include <QFileInfo>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("pDataFileParser");

bool IsReplaced(const FwError& e)
{
    return e.Number() == qbx::ErrDataFileReplaced;
}

} // namespace

QString pDataFileParser::ConflictCopyName(const QString& sDataFile, const QDateTime& dNow)
{
    const QFileInfo fi(sDataFile);
    // "<name> (Konflikt JJJJ-MM-TT hh-mm-ss).qbx": what the next open offers
    // to merge (qbx::IsConflictCopyName), sorted by its time.
    const QString sStem = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() +
                          QStringLiteral(" (Konflikt ") +
                          dNow.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
    const QString sExt = QLatin1Char('.') + fi.suffix();
    QString sName = sStem + QLatin1Char(')') + sExt;
    for (int i = 2; QFileInfo::exists(sName) || QFileInfo(sName).isSymLink(); ++i)
        sName = sStem + QStringLiteral(" %1)").arg(i) + sExt;
    return sName;
}

QByteArray pDataFileParser::ContentForCopy()
{
    if (IsSealed())
        return m_sealed;
    if (!m_pDataFile)
        RaiseNothingOpen();
    if (m_pw.IsEmpty() || !m_header.IsPresent())
        return m_pDataFile->GetTextUtf8(true);
    QString sKey = m_pw.Text();
    const WipeOnExit wipe(sKey);
    return qbx::SealDataFile(*m_pDataFile, m_header, sKey);
}

QString pDataFileParser::WriteConflictCopy(const QDateTime& dNow)
{
    const QString sCopy = ConflictCopyName(m_sDataFilename, dNow);
    QByteArray content = ContentForCopy();
    const WipeOnExit wipe(content);
    // For the writer's eyes only, like an export: without a password the
    // copy is the plain-text form.
    fwStringTools().WritePrivateTextFile(sCopy, content);
    return sCopy;
}

pDataFileParser::KeptResult pDataFileParser::KeepUnasked(const QDateTime& dNow)
{
    try {
        if (!m_pDataFile && !IsSealed())
            RaiseNothingOpen();
        try {
            Save(true);
            return {eKept::Saved, m_sDataFilename};
        } catch (const FwError& e) {
            // Replaced by another program: merged where the data can be, with
            // no password to ask for; every other failure (the lock held by
            // another writer, a full disk, a folder that is read-only now)
            // leaves the copy below.
            if (IsReplaced(e) && CanMerge()) {
                try {
                    qbx::MergeReport report;
                    if (MergeFromDiskEx(dNow.date(), report, false)) {
                        Save(true);
                        return {eKept::Merged, m_sDataFilename};
                    }
                } catch (const FwError&) {
                    // The merge or its save failed: the copy keeps the data.
                }
            }
        }
        return {eKept::ConflictCopy, WriteConflictCopy(dNow)};
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("KeepUnasked"));
    }
}
