// A data file that another machine changes while it is open here: the change
// is noticed, reloaded or merged by entry; another password there is asked
// for; and the lock file goes with its last holder.
#include "DataStoreTestUtil.h"

#include "mDataFileMsg.h"
#include "pDataFileParser.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

using namespace dstest;

namespace {

const QString Password = QStringLiteral("geheim");
const QDate Day(2026, 12, 14);

} // namespace

class TestSync : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_dir;
    QString Path(const QString& sName) const { return m_dir->filePath(sName); }

    // A data file with the entries of sSpec ("A=1;B=2").
    void Create(const QString& sPath, const QString& sSpec, const QString& sPW = Password)
    {
        pDataFileParser doc;
        ScriptPassword(sPW);
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
        doc.DataFile()->Sections().Clear();
        for (const QString& s : sSpec.split(u';'))
            Set(doc, s.section(u'=', 0, 0), s.section(u'=', 1));
        doc.SaveFile(false);
    }

    void Open(pDataFileParser& doc, const QString& sPath, const QString& sPW = Password)
    {
        ScriptPassword(sPW);
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
    }

    // What a sync tool does: another machine's copy of the file, changed
    // there by edit, put in place of the file here by a rename.
    void ChangeOnOtherMachine(const QString& sPath,
                              const std::function<void(pDataFileParser&)>& edit,
                              const QString& sPW = Password)
    {
        QDir(m_dir->path()).mkpath(QStringLiteral("anderer"));
        const QString sThere = Path(QStringLiteral("anderer/") + QFileInfo(sPath).fileName());
        QFile::remove(sThere);
        QVERIFY(QFile::copy(sPath, sThere));
        {
            pDataFileParser other;
            Open(other, sThere, sPW);
            edit(other);
            other.SaveFile(false);
        }
        const QString sIncoming = Path(QStringLiteral(".syncthing.tmp"));
        QFile::remove(sIncoming);
        QVERIFY(QFile::copy(sThere, sIncoming));
        QVERIFY(::rename(QFile::encodeName(sIncoming).constData(),
                         QFile::encodeName(sPath).constData()) == 0);
    }

private slots:
    void init()
    {
        qbxtest::Modal().Reset();
        m_dir.emplace();
    }

    // Replaced by another machine's version: noticed. The own save, a touch,
    // or the same content copied back: not.
    void changeOnDiskIsNoticed()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        Create(sFile, QStringLiteral("A=1;B=2"));
        pDataFileParser doc;
        Open(doc, sFile);
        QVERIFY(!doc.FileChangedOnDisk());
        Set(doc, QStringLiteral("A"), QStringLiteral("eigen"));
        doc.SaveFile(true);
        QVERIFY(!doc.FileChangedOnDisk());

        // Touched, and copied back with the same bytes.
        const QByteArray same = ReadBytes(sFile);
        QVERIFY(::utime(QFile::encodeName(sFile).constData(), nullptr) == 0);
        QVERIFY(WriteBytes(Path(QStringLiteral("kopie")), same));
        QVERIFY(::rename(QFile::encodeName(Path(QStringLiteral("kopie"))).constData(),
                         QFile::encodeName(sFile).constData()) == 0);
        QVERIFY(!doc.FileChangedOnDisk());

        ChangeOnOtherMachine(sFile, [](pDataFileParser& d) { Set(d, "B", "dort"); });
        QVERIFY(doc.FileChangedOnDisk());
        // Gone: nothing to take in; the next save writes it again.
        QVERIFY(QFile::remove(sFile));
        QVERIFY(!doc.FileChangedOnDisk());
    }

    // Nothing changed here: the file on disk is read in place of the data,
    // and the next save does not count it as replaced.
    void reloadTakesTheFileOnDisk()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        Create(sFile, QStringLiteral("A=1;B=2"));
        pDataFileParser doc;
        Open(doc, sFile);
        ChangeOnOtherMachine(sFile, [](pDataFileParser& d) {
            Set(d, "B", "dort");
            Set(d, "C", "neu");
        });
        QVERIFY(doc.ReloadFromDisk());
        QCOMPARE(PendingForms(QStringLiteral("frmPassword")), 0);
        QCOMPARE(Spec(doc), QStringLiteral("A=1;B=dort;C=neu"));
        QVERIFY(!doc.FileChangedOnDisk());
        Set(doc, QStringLiteral("A"), QStringLiteral("hier"));
        doc.SaveFile(true); // not refused as replaced
        pDataFileParser again;
        again.SetLockWhileOpen(false);
        Open(again, sFile);
        QCOMPARE(Spec(again), QStringLiteral("A=hier;B=dort;C=neu"));
    }

    // Changes on both sides: entries merged against the version last read
    // or written, a different change on both sides kept twice.
    void mergeKeepsBothSides()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        Create(sFile, QStringLiteral("A=1;B=2;C=3;D=4"));
        pDataFileParser doc;
        Open(doc, sFile);
        // Saved here once: the base is the file as written, not as opened.
        Set(doc, QStringLiteral("D"), QStringLiteral("gespeichert"));
        doc.SaveFile(true);
        ChangeOnOtherMachine(sFile, [](pDataFileParser& d) {
            Set(d, "B", "dort");
            Set(d, "C", "dort");
            d.DataFile()->Sections().Remove(QStringLiteral("A"));
            Set(d, "E", "dort neu");
        });
        Set(doc, QStringLiteral("C"), QStringLiteral("hier"));
        Set(doc, QStringLiteral("F"), QStringLiteral("hier neu"));
        const auto e = ErrorOf([&] { doc.SaveFile(true); });
        QVERIFY(e);
        QCOMPARE(e->Number(), qbx::ErrDataFileReplaced);

        qbx::MergeReport r;
        QVERIFY(doc.MergeFromDisk(Day, r));
        QCOMPARE(Spec(doc), QStringLiteral("B=dort;C=hier;D=gespeichert;F=hier neu;E=dort "
                                           "neu;C (Konflikt 2026-12-14)=dort"));
        QCOMPARE(r.vConflicts, QStringList{QStringLiteral("C (Konflikt 2026-12-14)")});
        QCOMPARE(r.vRemoved, QStringList{QStringLiteral("A")});
        doc.SaveFile(true); // the merged file is now the expected one
        pDataFileParser again;
        again.SetLockWhileOpen(false);
        Open(again, sFile);
        QCOMPARE(Spec(again), Spec(doc));
    }

    // The file on disk was made on another machine from an older version than
    // the one saved here last (both sides saved apart, the sync tool kept
    // theirs): the merge goes against the version both were made from, not
    // against the one saved here, so this side's saved change is neither
    // undone nor counted as their deletion.
    void versionMadeApartMergesAgainstTheCommonOne_data()
    {
        QTest::addColumn<QString>("sSaved");   // saved here before theirs came
        QTest::addColumn<QString>("sTheirs");  // their change to the common version
        QTest::addColumn<QString>("sUnsaved"); // typed here, not saved
        QTest::addColumn<QString>("sWant");
        QTest::newRow("edits of different entries") << "A=hier"
                                                    << "B=dort"
                                                    << "C=getippt"
                                                    << "A=hier;B=dort;C=getippt";
        QTest::newRow("an entry added here") << "+D=neu hier"
                                             << "B=dort"
                                             << "A=getippt"
                                             << "A=getippt;B=dort;C=3;D=neu hier";
        QTest::newRow("an entry deleted there") << "A=hier"
                                                << "-C"
                                                << "B=getippt"
                                                << "A=hier;B=getippt";
    }
    void versionMadeApartMergesAgainstTheCommonOne()
    {
        QFETCH(QString, sSaved);
        QFETCH(QString, sTheirs);
        QFETCH(QString, sUnsaved);
        QFETCH(QString, sWant);
        const auto apply = [](pDataFileParser& d, const QString& sChange) {
            if (sChange.startsWith(u'-'))
                d.DataFile()->Sections().Remove(sChange.mid(1));
            else
                Set(d, sChange.mid(sChange.startsWith(u'+') ? 1 : 0).section(u'=', 0, 0),
                    sChange.section(u'=', 1));
        };
        const QString sFile = Path(QStringLiteral("d.qbx"));
        Create(sFile, QStringLiteral("A=1;B=2;C=3"));
        QDir(m_dir->path()).mkpath(QStringLiteral("anderer"));
        const QString sThere = Path(QStringLiteral("anderer/d.qbx"));
        QVERIFY(QFile::copy(sFile, sThere));
        pDataFileParser doc;
        Open(doc, sFile);
        apply(doc, sSaved);
        doc.SaveFile(false);
        {
            pDataFileParser other;
            Open(other, sThere);
            apply(other, sTheirs);
            other.SaveFile(false);
        }
        const QString sIncoming = Path(QStringLiteral(".syncthing.tmp"));
        QVERIFY(QFile::copy(sThere, sIncoming));
        QVERIFY(::rename(QFile::encodeName(sIncoming).constData(),
                         QFile::encodeName(sFile).constData()) == 0);
        apply(doc, sUnsaved);
        qbx::MergeReport r;
        QVERIFY(doc.MergeFromDisk(Day, r));
        QStringList vHave = Spec(doc).split(u';');
        vHave.sort();
        QCOMPARE(vHave.join(u';'), sWant);
        QVERIFY(r.vConflicts.isEmpty());
    }

    // A document that keeps no base (a tool that only reads) merges two-way:
    // what the other side removed stays, nothing is lost.
    void withoutBaseNothingIsRemoved()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        Create(sFile, QStringLiteral("A=1;B=2"));
        pDataFileParser doc;
        doc.SetMergeBaseKept(false);
        Open(doc, sFile);
        ChangeOnOtherMachine(sFile, [](pDataFileParser& d) {
            d.DataFile()->Sections().Remove(QStringLiteral("A"));
            Set(d, "C", "dort neu");
        });
        qbx::MergeReport r;
        QVERIFY(doc.MergeFromDisk(Day, r));
        QVERIFY(r.vRemoved.isEmpty());
        QCOMPARE(Spec(doc), QStringLiteral("A=1;B=2;C=dort neu"));
    }

    // Another machine changed the password: it is asked for, with the reason
    // in the dialog; cancelling changes nothing; afterwards the file's new
    // password is the document's.
    void otherPasswordIsAskedFor_data()
    {
        QTest::addColumn<bool>("fMerge");
        QTest::newRow("reload") << false;
        QTest::newRow("merge") << true;
    }
    void otherPasswordIsAskedFor()
    {
        QFETCH(bool, fMerge);
        const QString sFile = Path(QStringLiteral("d.qbx"));
        Create(sFile, QStringLiteral("A=1;B=2"));
        pDataFileParser doc;
        Open(doc, sFile);
        ChangeOnOtherMachine(sFile, [](pDataFileParser& d) {
            Set(d, "B", "dort");
            d.SetPW(QStringLiteral("anderes"));
        });
        if (fMerge)
            Set(doc, QStringLiteral("A"), QStringLiteral("hier"));
        const QString sBefore = Spec(doc);
        auto run = [&] {
            qbx::MergeReport r;
            return fMerge ? doc.MergeFromDisk(Day, r) : doc.ReloadFromDisk();
        };

        ScriptCancel();
        QVERIFY(!run());
        QCOMPARE(Spec(doc), sBefore);
        QCOMPARE(doc.PW(), Password);
        QVERIFY(doc.FileChangedOnDisk());

        QString sReason;
        QString sShown;
        qbxtest::Modal().ScriptForm(QStringLiteral("frmPassword"), [&](QVariantMap& v) {
            sReason = v.value(QStringLiteral("sReason")).toString();
            sShown = v.value(QStringLiteral("sDataFile")).toString();
            v[QStringLiteral("chkCancel")] = false;
            v[QStringLiteral("txtPW")] = QStringLiteral("anderes");
            return 1;
        });
        QVERIFY(run());
        QVERIFY2(sReason.contains(QStringLiteral("anderen Kennwort")), qPrintable(sReason));
        QCOMPARE(sShown, sFile);
        QCOMPARE(Spec(doc),
                 fMerge ? QStringLiteral("A=hier;B=dort") : QStringLiteral("A=1;B=dort"));
        QCOMPARE(doc.PW(), QStringLiteral("anderes"));
        doc.SaveFile(true);
        pDataFileParser again;
        again.SetLockWhileOpen(false);
        Open(again, sFile, QStringLiteral("anderes"));
        QCOMPARE(Spec(again), Spec(doc));
    }

    // A password changed here since the last save stays when a merge comes.
    void ownNewPasswordStaysAfterMerge()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        Create(sFile, QStringLiteral("A=1;B=2"));
        pDataFileParser doc;
        Open(doc, sFile);
        doc.SetPW(QStringLiteral("hier neu"));
        ChangeOnOtherMachine(sFile, [](pDataFileParser& d) { Set(d, "B", "dort"); });
        qbx::MergeReport r;
        QVERIFY(doc.MergeFromDisk(Day, r));
        QCOMPARE(PendingForms(QStringLiteral("frmPassword")), 0);
        QCOMPARE(doc.PW(), QStringLiteral("hier neu"));
        doc.SaveFile(true);
        pDataFileParser again;
        again.SetLockWhileOpen(false);
        Open(again, sFile, QStringLiteral("hier neu"));
        QCOMPARE(Spec(again), QStringLiteral("A=1;B=dort"));
    }

    // Another data file merged in, two-way: its own password asked for when
    // the current one does not open it; the file itself is refused.
    void mergeAnotherFile()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QString sOther = Path(QStringLiteral("andere.qbx"));
        Create(sFile, QStringLiteral("A=1;B=2"));
        Create(sOther, QStringLiteral("B=zwei;C=3"), QStringLiteral("fremd"));
        pDataFileParser doc;
        Open(doc, sFile);
        qbx::MergeReport r;
        ScriptCancel();
        QVERIFY(!doc.MergeFile(sOther, Day, r));
        QCOMPARE(Spec(doc), QStringLiteral("A=1;B=2"));
        ScriptPassword(QStringLiteral("fremd"));
        QVERIFY(doc.MergeFile(sOther, Day, r));
        QCOMPARE(Spec(doc), QStringLiteral("A=1;B=2;C=3;B (Konflikt 2026-12-14)=zwei"));
        QCOMPARE(r.vAdded, QStringList{QStringLiteral("C")});
        // The same password: not asked.
        Create(Path(QStringLiteral("gleich.qbx")), QStringLiteral("G=7"));
        QVERIFY(doc.MergeFile(Path(QStringLiteral("gleich.qbx")), Day, r));
        QCOMPARE(PendingForms(QStringLiteral("frmPassword")), 0);
        QVERIFY(doc.DataFile()->Sections().Exists(QStringLiteral("G")));
        const auto e = ErrorOf([&] { doc.MergeFile(sFile, Day, r); });
        QVERIFY(e);
        QVERIFY(e->Description().contains(QStringLiteral("geöffnete Datendatei")));
    }

    // The lock file is there while the file is open and goes with the
    // document; a file that never opened (cancelled, wrong password, not a
    // data file) leaves none.
    // A wrong password and a damaged body read the same on every path that
    // opens another version of a file: the open's words, and nothing changed.
    void faultsAreWordedAsTheOpenWordsThem_data()
    {
        QTest::addColumn<QString>("sHow");
        QTest::addColumn<bool>("fDamaged");
        for (const char* szHow : {"reload", "merge", "merge file"}) {
            QTest::addRow("%s, wrong password", szHow) << szHow << false;
            QTest::addRow("%s, damaged body", szHow) << szHow << true;
        }
    }

    void faultsAreWordedAsTheOpenWordsThem()
    {
        QFETCH(QString, sHow);
        QFETCH(bool, fDamaged);
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QString sOwn = Path(QStringLiteral("eigen.qbx"));
        Create(sFile, QStringLiteral("A=1"));
        Create(sOwn, QStringLiteral("B=2"));
        pDataFileParser doc;
        Open(doc, sHow == QLatin1String("merge file") ? sOwn : sFile);
        const QString sBefore = Spec(doc);

        // The other version: saved with another password, or its body damaged.
        const QString sThere = Path(QStringLiteral("dort.qbx"));
        Create(sThere, QStringLiteral("A=3"), fDamaged ? Password : QStringLiteral("anders"));
        QByteArray bytes = ReadBytes(sThere);
        if (fDamaged)
            bytes[bytes.size() - 20] = char(bytes[bytes.size() - 20] ^ 0x01);
        QVERIFY(WriteBytes(sFile, bytes));
        const QString sTyped = fDamaged ? Password : QStringLiteral("falsch");

        std::optional<tmfw::FwError> expected;
        {
            pDataFileParser fresh;
            ScriptPassword(sTyped);
            bool fNew = false;
            expected = ErrorOf([&] { fresh.OpenFile(sFile, fNew); });
        }
        QVERIFY(expected);
        QCOMPARE(expected->Number(), 1163);

        // Only another password is asked for; the damaged body has the right one.
        if (!fDamaged)
            ScriptPassword(sTyped);
        qbx::MergeReport report;
        const std::optional<tmfw::FwError> e = ErrorOf([&] {
            if (sHow == QLatin1String("reload"))
                doc.ReloadFromDisk();
            else if (sHow == QLatin1String("merge"))
                doc.MergeFromDisk(Day, report);
            else
                doc.MergeFile(sFile, Day, report);
        });
        QVERIFY(e);
        QCOMPARE(e->Number(), expected->Number());
        QCOMPARE(e->Description(), expected->Description());
        QCOMPARE(Spec(doc), sBefore);
        QCOMPARE(PendingForms(QStringLiteral("frmPassword")), 0);
    }

    void lockFileOnlyWhileOpen_data()
    {
        QTest::addColumn<QString>("sCase");
        QTest::newRow("cancelled") << "cancelled";
        QTest::newRow("not a data file") << "garbage";
        QTest::newRow("opened and closed") << "opened";
    }
    void lockFileOnlyWhileOpen()
    {
        QFETCH(QString, sCase);
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QDir locks(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quillbox"));
        const auto LockFiles = [&] {
            return locks.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                   QDir::NoDotAndDotDot);
        };
        if (sCase == QLatin1String("garbage"))
            QVERIFY(WriteBytes(sFile, QByteArray(3000, 'x')));
        else
            Create(sFile, QStringLiteral("A=1"));
        QCOMPARE(LockFiles(), QStringList());
        {
            pDataFileParser doc;
            bool fNew = false;
            if (sCase == QLatin1String("opened")) {
                Open(doc, sFile);
                QCOMPARE(LockFiles().size(), 1);
            } else if (sCase == QLatin1String("cancelled")) {
                ScriptCancel();
                QVERIFY(!doc.OpenFile(sFile, fNew));
            } else {
                QVERIFY(ErrorOf([&] { doc.OpenFile(sFile, fNew); }));
            }
            // Never anything of the lock beside the data file.
            QCOMPARE(QDir(m_dir->path())
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("d.qbx")});
        }
        QCOMPARE(LockFiles(), QStringList());
    }
};

QBX_TEST_MAIN(TestSync)
#include "tst_sync.moc"
