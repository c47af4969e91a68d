// The identity of a data file's versions (every save a new id, naming the
// version it was made from and one merged in), files without one, and the
// store of recently read or written versions with its bounds.
#include "DataStoreTestUtil.h"

#include "cuDataFileHeader.h"
#include "cuVersionStore.h"
#include "mDataFileBody.h"
#include "pDataFileParser.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace dstest;

namespace {

const QString Password = QStringLiteral("geheim");
const QDate Day(2027, 1, 4);
const QDateTime T0(QDate(2027, 1, 4), QTime(8, 0), Qt::UTC);

cuDataFileHeader HeaderOf(const QString& sPath)
{
    return cuDataFileHeader::FromBytes(ReadBytes(sPath));
}

mode_t ModeOf(const QString& sPath)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(sPath).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Bytes the store takes for a version: a header with an id, then a body it
// never opens.
QByteArray VersionBytes(qsizetype lBody = 100)
{
    cuDataFileHeader h = cuDataFileHeader::Create();
    h.StampNewVersion();
    return h.Bytes() + QByteArray(lBody, 'x');
}

QByteArray IdOf(const QByteArray& bytes)
{
    return cuDataFileHeader::FromBytes(bytes).VersionId();
}

int StoredCount()
{
    return int(QDir(cuVersionStore::Folder()).entryList(QDir::Files | QDir::Hidden).size());
}

} // namespace

class TestVersions : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_dir;
    QString Path(const QString& sName) const { return m_dir->filePath(sName); }

    void Create(const QString& sPath, const QString& sSpec)
    {
        pDataFileParser doc;
        ScriptPassword(Password);
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
        doc.DataFile()->Sections().Clear();
        for (const QString& s : sSpec.split(u';'))
            Set(doc, s.section(u'=', 0, 0), s.section(u'=', 1));
        doc.SaveFile(false);
    }

    void Open(pDataFileParser& doc, const QString& sPath)
    {
        ScriptPassword(Password);
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
    }

private slots:
    void init()
    {
        qbxtest::Modal().Reset();
        m_dir.emplace();
        QDir(cuVersionStore::Folder()).removeRecursively();
    }

    // Every save is a new version naming the one it was made from; a merge
    // names the version merged in, until the next save.
    void everySaveIsANewVersion()
    {
        const QString sFile = Path(QStringLiteral("a.qbx"));
        Create(sFile, QStringLiteral("A=1"));
        const QByteArray first = HeaderOf(sFile).VersionId();
        QCOMPARE(first.size(), 16);

        pDataFileParser doc;
        Open(doc, sFile);
        Set(doc, QStringLiteral("A"), QStringLiteral("2"));
        doc.SaveFile(true);
        const QByteArray second = HeaderOf(sFile).VersionId();
        QCOMPARE(second.size(), 16);
        QVERIFY(second != first);
        QCOMPARE(HeaderOf(sFile).ParentId(), first);
        QVERIFY(HeaderOf(sFile).MergedId().isEmpty());
        // The .bak is the version before, with its own identity.
        QCOMPARE(HeaderOf(Path(QStringLiteral("a.bak"))).VersionId(), first);

        const QString sOther = Path(QStringLiteral("b.qbx"));
        Create(sOther, QStringLiteral("B=1"));
        qbx::MergeReport r;
        QVERIFY(doc.MergeFile(sOther, Day, r));
        doc.SaveFile(false);
        QCOMPARE(HeaderOf(sFile).ParentId(), second);
        QCOMPARE(HeaderOf(sFile).MergedId(), HeaderOf(sOther).VersionId());
        const QByteArray third = HeaderOf(sFile).VersionId();
        Set(doc, QStringLiteral("A"), QStringLiteral("3"));
        doc.SaveFile(false);
        QCOMPARE(HeaderOf(sFile).ParentId(), third);
        QVERIFY(HeaderOf(sFile).MergedId().isEmpty());
    }

    // A header names the versions before it, nearest first, as many as it
    // has room for: two sides that saved apart still find the one both
    // started from.
    void ancestorsAreNamed()
    {
        const QString sFile = Path(QStringLiteral("a.qbx"));
        Create(sFile, QStringLiteral("A=0"));
        pDataFileParser doc;
        Open(doc, sFile);
        QList<QByteArray> vIds = {HeaderOf(sFile).VersionId()};
        for (int i = 1; i <= cuDataFileHeader::MaxAncestors + 3; ++i) {
            Set(doc, QStringLiteral("A"), QString::number(i));
            doc.SaveFile(false);
            const cuDataFileHeader h = HeaderOf(sFile);
            QList<QByteArray> vWant;
            for (qsizetype k = vIds.size() - 1;
                 k >= 0 && vWant.size() < cuDataFileHeader::MaxAncestors; --k)
                vWant.append(vIds[k]);
            QCOMPARE(h.AncestorIds().mid(0, vWant.size()), vWant);
            QVERIFY(h.AncestorIds().size() <= cuDataFileHeader::MaxAncestors);
            QCOMPARE(h.ParentId(), vIds.last());
            vIds.append(h.VersionId());
        }
        QCOMPARE(HeaderOf(sFile).AncestorIds().size(), cuDataFileHeader::MaxAncestors);
    }

    // Files saved before versions had an identity open as ever and have none;
    // their next save gives them one, with no parent.
    void filesWithoutIdentityOpen_data()
    {
        QTest::addColumn<QString>("sFill"); // what the second fill field begins with
        QTest::newRow("no mark") << QString();
        QTest::newRow("mark cut short") << QStringLiteral("qbxid:0123");
        QTest::newRow("mark with letters that are no hex digits")
            << QStringLiteral("qbxid:") + QString(32, u'g') + u':' + QString(32, u'0') + u':' +
                   QString(32, u'0');
    }
    void filesWithoutIdentityOpen()
    {
        QFETCH(QString, sFill);
        cuDataFileHeader header = cuDataFileHeader::Create();
        QString sText = header.Text();
        sText.replace(413, sFill.size(), sFill);
        header = cuDataFileHeader::FromBytes(St().TextToAnsi(sText));
        header.SetVerifier(Password);
        QByteArray content("[Alt]\r\nvon früher");
        qbx::SealBodyText(content, header, Password);
        const QString sFile = Path(QStringLiteral("alt.qbx"));
        QVERIFY(WriteBytes(sFile, content));

        pDataFileParser doc;
        Open(doc, sFile);
        QCOMPARE(Spec(doc), QStringLiteral("Alt=von früher"));
        QVERIFY(HeaderOf(sFile).VersionId().isEmpty());
        doc.SaveFile(false);
        QCOMPARE(HeaderOf(sFile).VersionId().size(), 16);
        QVERIFY(HeaderOf(sFile).ParentId().isEmpty());
        pDataFileParser again;
        again.SetLockWhileOpen(false);
        Open(again, sFile);
        QCOMPARE(Spec(again), QStringLiteral("Alt=von früher"));
    }

    // The identity is covered by the header's checksum and by the body's
    // authentication: an id changed on disk, with or without a checksum made
    // anew, makes the file refused, never read as another version.
    void identityIsAuthenticated_data()
    {
        QTest::addColumn<bool>("fNewChecksum");
        QTest::newRow("checksum left as it was") << false;
        QTest::newRow("checksum made anew") << true;
    }
    void identityIsAuthenticated()
    {
        QFETCH(bool, fNewChecksum);
        const QString sFile = Path(QStringLiteral("a.qbx"));
        Create(sFile, QStringLiteral("A=1"));
        QByteArray bytes = ReadBytes(sFile);
        if (fNewChecksum) {
            cuDataFileHeader h = cuDataFileHeader::FromBytes(bytes);
            h.StampNewVersion();
            bytes.replace(0, cuDataFileHeader::Length, h.Bytes());
        } else {
            bytes[413 + 6] = bytes[413 + 6] == 'a' ? 'b' : 'a';
        }
        QVERIFY(WriteBytes(sFile, bytes));
        pDataFileParser doc;
        ScriptPassword(Password);
        bool fNew = false;
        const auto e = ErrorOf([&] { doc.OpenFile(sFile, fNew); });
        QVERIFY(e.has_value());
        QVERIFY(!doc.DataFile());
    }

    // Saves keep the version written and the one it was made from, as on
    // disk (enciphered), private to the user.
    void savesKeepTheirVersions()
    {
        const QString sFile = Path(QStringLiteral("a.qbx"));
        Create(sFile, QStringLiteral("A=1"));
        const QByteArray first = ReadBytes(sFile);
        pDataFileParser doc;
        Open(doc, sFile);
        QDir(cuVersionStore::Folder()).removeRecursively();
        Set(doc, QStringLiteral("A"), QStringLiteral("geheimer Text"));
        doc.SaveFile(false);
        const cuVersionStore store;
        QCOMPARE(store.Find(IdOf(first)), first);
        QCOMPARE(store.Find(HeaderOf(sFile).VersionId()), ReadBytes(sFile));
        QCOMPARE(StoredCount(), 2);
        QCOMPARE(ModeOf(cuVersionStore::Folder()), mode_t(0700));
        for (const QString& sName : QDir(cuVersionStore::Folder()).entryList(QDir::Files)) {
            const QString sPath = cuVersionStore::Folder() + u'/' + sName;
            QCOMPARE(ModeOf(sPath), mode_t(0600));
            QVERIFY(!ReadBytes(sPath).contains("geheimer Text"));
        }
    }

    // The bounds: so many versions per data file, so many bytes in all, so
    // old at most, no version larger than a limit. What goes is the oldest.
    void storeIsBounded_data()
    {
        QTest::addColumn<int>("lFiles");    // data files
        QTest::addColumn<int>("lVersions"); // versions kept of each, one a minute
        QTest::addColumn<int>("lPerFile");  // limits
        QTest::addColumn<int>("lTotalKiB");
        QTest::addColumn<int>("lBodyBytes"); // of each version
        QTest::addColumn<int>("lDaysLater"); // the last keep, after the others
        QTest::addColumn<int>("lWant");      // versions left
        QTest::newRow("within the bounds") << 2 << 3 << 5 << 1024 << 100 << 0 << 6;
        QTest::newRow("versions of one file") << 1 << 9 << 3 << 1024 << 100 << 0 << 3;
        QTest::newRow("per file, several files") << 3 << 4 << 2 << 1024 << 100 << 0 << 6;
        // 10 versions of 5320 bytes, 25 KiB in all: the newest four.
        QTest::newRow("total size") << 10 << 1 << 5 << 25 << 4096 << 0 << 4;
        QTest::newRow("too large for the store") << 1 << 3 << 5 << 1024 << 20000 << 0 << 0;
        // Kept a month after the others: only the last one is young enough.
        QTest::newRow("older than 30 days") << 2 << 3 << 5 << 1024 << 100 << 31 << 1;
    }
    void storeIsBounded()
    {
        QFETCH(int, lFiles);
        QFETCH(int, lVersions);
        QFETCH(int, lPerFile);
        QFETCH(int, lTotalKiB);
        QFETCH(int, lBodyBytes);
        QFETCH(int, lDaysLater);
        QFETCH(int, lWant);
        cuVersionStore::Limits limits;
        limits.lPerFile = lPerFile;
        limits.lTotalBytes = qint64(lTotalKiB) * 1024;
        limits.lVersionBytes = 16 * 1024;
        const cuVersionStore store(limits);
        QList<QByteArray> vKept; // in the order kept
        QDateTime dWhen = T0;
        for (int v = 0; v < lVersions; ++v) {
            for (int i = 0; i < lFiles; ++i) {
                const QByteArray bytes = VersionBytes(lBodyBytes);
                const bool fLast = v == lVersions - 1 && i == lFiles - 1;
                dWhen = dWhen.addSecs(60);
                store.Keep(Path(QStringLiteral("daten-%1.qbx").arg(i)), bytes,
                           fLast ? dWhen.addDays(lDaysLater) : dWhen);
                vKept.append(bytes);
            }
        }
        QCOMPARE(StoredCount(), lWant);
        // Those left are the newest of each file.
        for (qsizetype k = 0; k < vKept.size(); ++k) {
            const bool fNewest = k >= vKept.size() - lWant;
            QCOMPARE(store.Find(IdOf(vKept[k])) == vKept[k], fNewest);
        }
    }

    // Nothing is read through a link in the store, nor a file changed since.
    void storeReadsOnlyItsOwnFiles_data()
    {
        QTest::addColumn<QString>("sKind");
        QTest::newRow("link to a version") << QStringLiteral("link");
        QTest::newRow("another version under the name") << QStringLiteral("renamed");
    }
    void storeReadsOnlyItsOwnFiles()
    {
        QFETCH(QString, sKind);
        const cuVersionStore store;
        const QByteArray kept = VersionBytes();
        const QByteArray other = VersionBytes();
        store.Keep(Path(QStringLiteral("a.qbx")), kept, T0);
        const QDir dir(cuVersionStore::Folder());
        const QStringList vNames = dir.entryList(QDir::Files);
        QCOMPARE(vNames.size(), 1);
        const QString sStored = dir.filePath(vNames.first());
        QVERIFY(QFile::remove(sStored));
        if (sKind == QLatin1String("link")) {
            const QString sTarget = Path(QStringLiteral("ziel.qbx"));
            QVERIFY(WriteBytes(sTarget, kept));
            QVERIFY(QFile::link(sTarget, sStored));
        } else {
            QVERIFY(WriteBytes(sStored, other));
        }
        QVERIFY(store.Find(IdOf(kept)).isEmpty());
    }
};

QBX_TEST_MAIN(TestVersions)
#include "tst_versions.moc"
