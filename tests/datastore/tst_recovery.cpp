// The recovery file: the unsaved state of the open data, sealed outside the
// data file's folder, restored at the next open by a merge over the file as it
// is then, removed by a save, and left alone (with the reason) when it is not
// this data file's.
#include "DataStoreTestUtil.h"

#include "cuRecoveryFile.h"
#include "mMerge.h"
#include "pDataFileParser.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace dstest;

namespace {

const QString Password = QStringLiteral("geheim");
const QDate Day(2027, 1, 4);

mode_t ModeOf(const QString& sPath)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(sPath).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_dir;
    QString m_sFile;

    void Create(const QString& sSpec)
    {
        pDataFileParser doc;
        ScriptPassword(Password);
        bool fNew = false;
        QVERIFY(doc.OpenFile(m_sFile, fNew));
        doc.DataFile()->Sections().Clear();
        for (const QString& s : sSpec.split(u';'))
            Set(doc, s.section(u'=', 0, 0), s.section(u'=', 1));
        doc.SaveFile(false);
    }

    void Open(pDataFileParser& doc)
    {
        ScriptPassword(Password);
        bool fNew = false;
        QVERIFY(doc.OpenFile(m_sFile, fNew));
    }

    // The recovery file of a run that ended without a save: "A" typed into.
    void LeaveUnsaved(const QString& sA)
    {
        pDataFileParser doc;
        Open(doc);
        Set(doc, QStringLiteral("A"), sA);
        doc.WriteRecovery();
    }

private slots:
    void init()
    {
        qbxtest::Modal().Reset();
        m_dir.emplace();
        QDir(m_dir->path()).mkpath(QStringLiteral("daten"));
        m_sFile = m_dir->filePath(QStringLiteral("daten/notizen.qbx"));
        Create(QStringLiteral("A=alpha;B=beta"));
        QDir(cuRecoveryFile::Folder()).removeRecursively();
    }

    // Sealed, for the user alone, outside the data file's folder, and with no
    // note text in the clear anywhere.
    void keptSealedOutsideTheDataFolder()
    {
        LeaveUnsaved(QStringLiteral("Markierung-4711"));
        const cuRecoveryFile recovery(m_sFile);
        QVERIFY(recovery.Exists());
        QVERIFY(recovery.Path().startsWith(qEnvironmentVariable("XDG_STATE_HOME") +
                                           QStringLiteral("/quillbox/")));
        QCOMPARE(ModeOf(cuRecoveryFile::Folder()), mode_t(0700));
        QCOMPARE(ModeOf(recovery.Path()), mode_t(0600));
        QCOMPARE(QDir(m_dir->filePath(QStringLiteral("daten")))
                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                     .filter(QStringLiteral("notizen"))
                     .size(),
                 1); // the data file alone
        for (QDirIterator it(m_dir->path(), QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            QVERIFY2(!ReadBytes(it.next()).contains("Markierung-4711"), qPrintable(it.filePath()));
        for (QDirIterator it(cuRecoveryFile::Folder(), QDir::Files | QDir::Hidden); it.hasNext();)
            QVERIFY2(!ReadBytes(it.next()).contains("Markierung-4711"), qPrintable(it.filePath()));
    }

    // Restored over the file as it is now: three-way over the version the
    // changes started from; where both changed, the recovered text keeps the
    // subject and the file's text becomes a conflict entry.
    void restoredByAMerge_data()
    {
        QTest::addColumn<QString>("sMeanwhileA");
        QTest::addColumn<QString>("sMeanwhileB");
        QTest::addColumn<QString>("sExpected");
        QTest::newRow("file unchanged") << ""
                                        << ""
                                        << "A=alpha neu;B=beta";
        QTest::newRow("the other note changed meanwhile") << ""
                                                          << "beta dort"
                                                          << "A=alpha neu;B=beta dort";
        QTest::newRow("the same note changed meanwhile")
            << "alpha dort"
            << ""
            << "A=alpha neu;B=beta;A (Konflikt 2027-01-04)=alpha dort";
    }
    void restoredByAMerge()
    {
        QFETCH(QString, sMeanwhileA);
        QFETCH(QString, sMeanwhileB);
        QFETCH(QString, sExpected);
        LeaveUnsaved(QStringLiteral("alpha neu"));
        if (!sMeanwhileA.isEmpty() || !sMeanwhileB.isEmpty()) {
            pDataFileParser other;
            Open(other);
            if (!sMeanwhileA.isEmpty())
                Set(other, QStringLiteral("A"), sMeanwhileA);
            if (!sMeanwhileB.isEmpty())
                Set(other, QStringLiteral("B"), sMeanwhileB);
            // Another writer's save (quillbox-cli) leaves the recovery file
            // of the run that ended without a save.
            other.SaveFile(false);
            QVERIFY(cuRecoveryFile(m_sFile).Exists());
        }
        pDataFileParser doc;
        Open(doc);
        QVERIFY(doc.HasRecovery());
        qbx::MergeReport report;
        QString sIgnored;
        QVERIFY(doc.RestoreRecovery(Day, report, sIgnored));
        QVERIFY(sIgnored.isEmpty());
        QCOMPARE(Spec(doc), sExpected);
        // Kept until the data are saved.
        QVERIFY(doc.HasRecovery());
        doc.SaveFile(true);
        QVERIFY(!doc.HasRecovery());
        QVERIFY(!QFileInfo::exists(cuRecoveryFile(m_sFile).BasePath()));
    }

    // Not this data file's, or damaged: not used, left where it is, and the
    // reason is given.
    void foreignOrDamagedIsLeftAlone_data()
    {
        QTest::addColumn<QString>("sHow");
        QTest::newRow("another data file's") << "owner";
        QTest::newRow("damaged") << "damaged";
    }
    void foreignOrDamagedIsLeftAlone()
    {
        QFETCH(QString, sHow);
        LeaveUnsaved(QStringLiteral("alpha neu"));
        const cuRecoveryFile recovery(m_sFile);
        if (sHow == QLatin1String("owner")) {
            QVERIFY(WriteBytes(recovery.OwnerPath(), "/anderswo/andere.qbx"));
        } else {
            QByteArray b = ReadBytes(recovery.Path());
            b[b.size() - 30] = char(b[b.size() - 30] ^ 0x10);
            QVERIFY(WriteBytes(recovery.Path(), b));
        }
        const QByteArray kept = ReadBytes(recovery.Path());
        pDataFileParser doc;
        Open(doc);
        qbx::MergeReport report;
        QString sIgnored;
        QVERIFY(!doc.RestoreRecovery(Day, report, sIgnored));
        QVERIFY(!sIgnored.isEmpty());
        QCOMPARE(Spec(doc), QStringLiteral("A=alpha;B=beta"));
        QCOMPARE(ReadBytes(recovery.Path()), kept);
    }

    // Plain text has no key: nothing is written in the clear.
    void plainTextKeepsNone()
    {
        const QString sText = m_dir->filePath(QStringLiteral("daten/klartext.txt"));
        QVERIFY(WriteBytes(sText, "[A]\r\nalpha\r\n"));
        pDataFileParser doc;
        QVERIFY(doc.OpenUncryptedFile(sText));
        Set(doc, QStringLiteral("A"), QStringLiteral("neu"));
        doc.WriteRecovery();
        QVERIFY(!doc.HasRecovery());
        QVERIFY(!QFileInfo::exists(cuRecoveryFile::Folder()) ||
                QDir(cuRecoveryFile::Folder()).isEmpty());
    }
};

QBX_TEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
