// Two writers of one data file never both succeed: the lock that belongs to
// the file, the check before a file is replaced, the header bound to its body,
// and what an interrupted write left behind.
#include "DataStoreTestUtil.h"

#include "cuGuardedFile.h"
#include "mDataFileMsg.h"
#include "mMerge.h"
#include "pDataFileParser.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace dstest;
using tmfw::FwError;

namespace {

const QString Password = QStringLiteral("geheim");

QStringList Subjects(const pDataFileParser& doc)
{
    QStringList v;
    for (const cuDataFileSection& e : doc.DataFile()->Sections())
        v.append(e.Name());
    return v;
}

bool LockIsFree(const QString& sPath)
{
    return St().TryLockFile(sPath) != nullptr;
}

} // namespace

class TestDataSafety : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_dir;
    QString Path(const QString& sName) const { return m_dir->filePath(sName); }

    // A new data file with one entry per subject, released at once.
    void Create(const QString& sPath, const QStringList& vSubjects, const QString& sPW = Password)
    {
        pDataFileParser doc;
        ScriptPassword(sPW);
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
        doc.DataFile()->Sections().Clear();
        for (const QString& s : vSubjects)
            doc.DataFile()->Sections().Add(s).SetValue(s + QStringLiteral(" Text"));
        doc.SaveFile(false);
    }

    void Open(pDataFileParser& doc, const QString& sPath, const QString& sPW = Password)
    {
        ScriptPassword(sPW);
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
    }

private slots:
    void init()
    {
        qbxtest::Modal().Reset();
        m_dir.emplace();
    }

    // While one document has the file open, another may read it but not write
    // it, also through a link; once the first is gone, the second still does
    // not overwrite what the first saved, unless told to.
    void secondWriterIsRefused()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QString sLink = Path(QStringLiteral("verknuepft.qbx"));
        Create(sFile, {QStringLiteral("Eins")});
        QVERIFY(QFile::link(sFile, sLink));

        auto pFirst = std::make_unique<pDataFileParser>();
        Open(*pFirst, sFile);
        for (const QString& sName : {sFile, sLink}) {
            pDataFileParser second;
            Open(second, sName);
            QCOMPARE(Subjects(second), QStringList{QStringLiteral("Eins")});
            second.DataFile()->Sections().Add(QStringLiteral("Zwei"));
            const QByteArray before = ReadBytes(sFile);
            const auto e = ErrorOf([&] { second.SaveFile(true); });
            QVERIFY(e);
            QCOMPARE(e->Number(), qbx::ErrDataFileLocked);
            QVERIFY2(e->Description().contains(sName), qPrintable(e->Description()));
            QVERIFY(e->Source().contains(QStringLiteral("pDataFileParser.SaveFile")));
            QCOMPARE(ReadBytes(sFile), before);
            QVERIFY(!QFile::exists(Path(QStringLiteral("d.bak"))));
            QVERIFY(ErrorOf([&] { second.LockDataFile(); }));
        }

        pDataFileParser second;
        Open(second, sFile);
        second.DataFile()->Sections().Add(QStringLiteral("Zwei"));
        pFirst->DataFile()->Sections().Add(QStringLiteral("Drei"));
        pFirst->SaveFile(true);
        const QByteArray saved = ReadBytes(sFile);
        pFirst.reset();
        const auto e = ErrorOf([&] { second.SaveFile(true); });
        QVERIFY(e);
        QCOMPARE(e->Number(), qbx::ErrDataFileReplaced);
        QVERIFY2(e->Description().contains(sFile), qPrintable(e->Description()));
        QCOMPARE(ReadBytes(sFile), saved);

        second.SaveFile(true, true);
        pDataFileParser back;
        back.SetLockWhileOpen(false);
        Open(back, sFile);
        QCOMPARE(Subjects(back), (QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei")}));
        QCOMPARE(ReadBytes(Path(QStringLiteral("d.bak"))), saved);
    }

    // The lock goes with the file the document has open: to a newly opened
    // file, to the new name of a save as, away with the document. A document
    // told not to keep it locks nothing while it only reads.
    void lockFollowsTheOpenFile()
    {
        const QString sA = Path(QStringLiteral("a.qbx"));
        const QString sB = Path(QStringLiteral("b.qbx"));
        const QString sC = Path(QStringLiteral("c.qbx"));
        Create(sA, {QStringLiteral("A")});
        Create(sB, {QStringLiteral("B")});
        {
            pDataFileParser doc;
            Open(doc, sA);
            QVERIFY(!LockIsFree(sA));
            Open(doc, sB);
            QVERIFY(LockIsFree(sA));
            QVERIFY(!LockIsFree(sB));
            doc.SetDataFilename(sC);
            doc.SaveFile(false);
            QVERIFY(LockIsFree(sB));
            QVERIFY(!LockIsFree(sC));
        }
        QVERIFY(LockIsFree(sC));

        pDataFileParser reader;
        reader.SetLockWhileOpen(false);
        Open(reader, sA);
        QVERIFY(LockIsFree(sA));
        reader.DataFile()->Sections().Add(QStringLiteral("Neu"));
        reader.SaveFile(false);
        QVERIFY(LockIsFree(sA));
    }

    // Before it replaces the file, a save checks that the file on disk is
    // still the one it read or last wrote: by identity, and by content when
    // the identity changed. A file replaced or changed by someone else is not
    // overwritten, and nothing is written (no ".bak" either).
    void changedFileIsNotOverwritten_data()
    {
        QTest::addColumn<QString>("sChange");
        QTest::addColumn<bool>("fPlain");
        QTest::addColumn<bool>("fRefused");
        for (const bool fPlain : {false, true}) {
            const char* szKind = fPlain ? "plain, " : "enciphered, ";
            QTest::addRow("%sunchanged", szKind) << "none" << fPlain << false;
            QTest::addRow("%ssame content copied back", szKind) << "copy" << fPlain << false;
            QTest::addRow("%stouched", szKind) << "touch" << fPlain << false;
            QTest::addRow("%sremoved", szKind) << "remove" << fPlain << false;
            QTest::addRow("%sreplaced by another file", szKind) << "replace" << fPlain << true;
            QTest::addRow("%swritten in place", szKind) << "inplace" << fPlain << true;
        }
    }
    void changedFileIsNotOverwritten()
    {
        QFETCH(QString, sChange);
        QFETCH(bool, fPlain);
        QFETCH(bool, fRefused);
        const QString sFile = Path(QStringLiteral("d.qbx"));
        const QString sOther = Path(QStringLiteral("anders.qbx"));
        const QString sBackup = Path(QStringLiteral("d.bak"));
        if (fPlain) {
            QVERIFY(WriteBytes(sFile, "[Eins]\r\nText"));
            QVERIFY(WriteBytes(sOther, "[Fremd]\r\nvon anderswo"));
        } else {
            Create(sFile, {QStringLiteral("Eins")});
            Create(sOther, {QStringLiteral("Fremd")});
        }

        pDataFileParser doc;
        Open(doc, sFile);
        doc.DataFile()->Sections().Add(QStringLiteral("Ungespeichert"));
        const QByteArray read = ReadBytes(sFile);
        const QByteArray sFileName = QFile::encodeName(sFile);
        if (sChange == QLatin1String("copy")) {
            QVERIFY(WriteBytes(sFile + QStringLiteral(".kopie"), read));
            QVERIFY(::rename(QFile::encodeName(sFile + QStringLiteral(".kopie")).constData(),
                             sFileName.constData()) == 0);
        } else if (sChange == QLatin1String("touch")) {
            QCOMPARE(::utime(sFileName.constData(), nullptr), 0);
            QCOMPARE(::chmod(sFileName.constData(), 0640), 0);
        } else if (sChange == QLatin1String("remove")) {
            QVERIFY(QFile::remove(sFile));
        } else if (sChange == QLatin1String("replace")) {
            QVERIFY(::rename(QFile::encodeName(sOther).constData(), sFileName.constData()) == 0);
        } else if (sChange == QLatin1String("inplace")) {
            QByteArray changed = read;
            changed[changed.size() - 1] = char(changed.at(changed.size() - 1) ^ 1);
            QVERIFY(WriteBytes(sFile, changed));
        }
        const QByteArray onDisk = ReadBytes(sFile);

        auto save = [&](bool fOverwrite) {
            if (fPlain)
                doc.SaveFileAsText(sFile, fOverwrite, true);
            else
                doc.SaveFile(true, fOverwrite);
        };
        const auto e = ErrorOf([&] { save(false); });
        if (!fRefused) {
            QVERIFY2(!e, e ? qPrintable(e->Description()) : "");
        } else {
            QVERIFY(e);
            QCOMPARE(e->Number(), qbx::ErrDataFileReplaced);
            QCOMPARE(ReadBytes(sFile), onDisk);
            QVERIFY(!QFile::exists(sBackup));
            // The user said overwrite.
            save(true);
            QCOMPARE(ReadBytes(sBackup), onDisk);
        }
        pDataFileParser back;
        back.SetLockWhileOpen(false);
        Open(back, sFile);
        QCOMPARE(Subjects(back),
                 (QStringList{QStringLiteral("Eins"), QStringLiteral("Ungespeichert")}));
        // The document now knows the file it wrote: the next save goes through.
        doc.DataFile()->Sections().Add(QStringLiteral("Danach"));
        if (fPlain)
            doc.SaveFileAsText(sFile);
        else
            doc.SaveFile(false);
    }

    // The header is authenticated with the body: the header of one data file
    // in front of the body of another does not open, even with one password
    // for both. A body sealed by an earlier build, which did not bind the
    // header, still opens, and is bound by the next save.
    void headerIsBoundToItsBody()
    {
        const QString sA = Path(QStringLiteral("a.qbx"));
        const QString sB = Path(QStringLiteral("b.qbx"));
        Create(sA, {QStringLiteral("A")});
        Create(sB, {QStringLiteral("B")});
        const QByteArray a = ReadBytes(sA);
        const QByteArray b = ReadBytes(sB);
        const QString sMixed = Path(QStringLiteral("gemischt.qbx"));
        for (const QByteArray& mixed : {a.left(1224) + b.mid(1224), b.left(1224) + a.mid(1224)}) {
            QVERIFY(WriteBytes(sMixed, mixed));
            pDataFileParser doc;
            ScriptPassword(Password);
            bool fNew = false;
            const auto e = ErrorOf([&] { doc.OpenFile(sMixed, fNew); });
            QVERIFY(e);
            QCOMPARE(e->Number(), 1163);
            QVERIFY2(e->Description().contains(QStringLiteral("anderen Datei")),
                     qPrintable(e->Description()));
            QVERIFY(!doc.DataFile());
        }

        const QString sOld = Path(QStringLiteral("alt.qbx"));
        QVERIFY(WriteBytes(sOld, a.left(1224) + St().KeyedTransform("[Alt]\r\nText", Password)));
        pDataFileParser doc;
        Open(doc, sOld);
        QCOMPARE(Subjects(doc), QStringList{QStringLiteral("Alt")});
        QVERIFY(!doc.Layout().envelope.fBound);
        doc.SaveFile(false);
        QVERIFY(doc.Layout().envelope.fBound);
        QVERIFY(St().DescribeKeyedEnvelope(ReadBytes(sOld).mid(1224)).fBound);
    }

    // Temporary files that a killed writer left beside the data file and its
    // ".bak" are removed once the file's lock is taken.
    // Opened while another writer holds the lock, the file is open but says
    // it waits; saves are refused until the lock is free and taken.
    void lockHeldAtOpenIsTakenWhenFree()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        Create(sFile, {QStringLiteral("Eins")});
        auto pOther = St().TryLockFile(sFile);
        QVERIFY(pOther);

        pDataFileParser doc;
        Open(doc, sFile);
        QVERIFY(doc.WaitsForLock());
        QVERIFY(!doc.TakeLockIfFree());
        doc.DataFile()->Sections().Add(QStringLiteral("Zwei"));
        const auto e = ErrorOf([&] { doc.SaveFile(true); });
        QVERIFY(e);
        QCOMPARE(e->Number(), qbx::ErrDataFileLocked);

        pOther.reset();
        QVERIFY(doc.TakeLockIfFree());
        QVERIFY(!doc.WaitsForLock());
        QVERIFY(!LockIsFree(sFile));
        doc.SaveFile(true);
        pDataFileParser reader;
        reader.SetLockWhileOpen(false);
        Open(reader, sFile);
        QCOMPARE(Subjects(reader), (QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei")}));

        // A file opened with its lock free never waits.
        pDataFileParser other;
        const QString sFree = Path(QStringLiteral("frei.qbx"));
        Create(sFree, {QStringLiteral("A")});
        Open(other, sFree);
        QVERIFY(!other.WaitsForLock());
    }

    // A user plants "d.bak" as a link to a file of root's beside their own
    // data file; root saves it (sudo quillbox-cli add, or the program run as
    // root). The link is replaced by the backup; root's file stays as it was.
    void plantedBackupLinkIsNotFollowed_data()
    {
        QTest::addColumn<bool>("fPlainText");
        QTest::newRow("enciphered save") << false;
        QTest::newRow("plain-text save") << true;
    }
    void plantedBackupLinkIsNotFollowed()
    {
        QFETCH(bool, fPlainText);
        if (::geteuid() != 0)
            QSKIP("needs root and a second user to plant the link as that user");
        constexpr uid_t Nobody = 65534;
        QTemporaryDir rootOnly;
        const QString sVictim = rootOnly.filePath(QStringLiteral("nur-root"));
        QVERIFY(WriteBytes(sVictim, "root-geheim"));
        QCOMPARE(::chmod(QFile::encodeName(sVictim).constData(), 0600), 0);
        QCOMPARE(::chmod(QFile::encodeName(rootOnly.path()).constData(), 0755), 0);

        const QString sHome = Path(QStringLiteral("home"));
        QVERIFY(QDir().mkdir(sHome));
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
        const QString sFile = sHome + QStringLiteral("/d.qbx");
        const QString sBackup = sHome + QStringLiteral("/d.bak");
        if (fPlainText)
            QVERIFY(WriteBytes(sFile, "[Eins]\r\nText"));
        else
            Create(sFile, {QStringLiteral("Eins")});
        const QByteArray old = ReadBytes(sFile);
        QCOMPARE(::chown(QFile::encodeName(sHome).constData(), Nobody, Nobody), 0);
        QCOMPARE(::chown(QFile::encodeName(sFile).constData(), Nobody, Nobody), 0);

        const pid_t pid = ::fork();
        if (pid == 0) {
            const bool fOk = ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0 &&
                             ::symlink(QFile::encodeName(sVictim).constData(),
                                       QFile::encodeName(sBackup).constData()) == 0;
            ::_exit(fOk ? 0 : 1);
        }
        int nStatus = 0;
        ::waitpid(pid, &nStatus, 0);
        QVERIFY(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);

        pDataFileParser doc;
        if (fPlainText) {
            bool fNew = false;
            QVERIFY(doc.OpenFile(sFile, fNew));
            doc.DataFile()->Sections().Add(QStringLiteral("Zwei"));
            doc.SaveFileAsText(sFile, false, true);
        } else {
            Open(doc, sFile);
            doc.DataFile()->Sections().Add(QStringLiteral("Zwei"));
            doc.SaveFile(true);
        }

        QCOMPARE(ReadBytes(sVictim), QByteArray("root-geheim"));
        struct stat victim
        {
        };
        QCOMPARE(::stat(QFile::encodeName(sVictim).constData(), &victim), 0);
        QCOMPARE(victim.st_uid, uid_t(0));
        QCOMPARE(victim.st_mode & 07777, mode_t(0600));
        struct stat bak
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(sBackup).constData(), &bak), 0);
        QVERIFY(S_ISREG(bak.st_mode));
        QCOMPARE(bak.st_uid, Nobody);
        QCOMPARE(ReadBytes(sBackup), old);
        QCOMPARE(QFileInfo(sFile).ownerId(), uint(Nobody));
    }

    // As root, a folder on a data file's path that is a link another user
    // planted does not steer any write of it (nor its lock file, ".bak" or
    // conflict copy) into the folder the link points at; root's own folder
    // link is followed, unless it leads on through such a link.
    void writesFollowOnlyOwnFolderLinks_data()
    {
        QTest::addColumn<QString>("sWrite");
        QTest::addColumn<QString>("sLink");
        const char* vWrites[] = {"open and save", "save as",  "new data file", "import",
                                 "text export",   "password", "keep unasked"};
        for (const char* szLink : {"another user's", "root's own", "root's own via another's"})
            for (const char* szWrite : vWrites)
                QTest::addRow("%s, %s folder link", szWrite, szLink)
                    << QString::fromLatin1(szWrite) << QString::fromLatin1(szLink);
    }
    void writesFollowOnlyOwnFolderLinks()
    {
        QFETCH(QString, sWrite);
        QFETCH(QString, sLink);
        if (::geteuid() != 0)
            QSKIP("needs root and a second user to plant the link as that user");
        constexpr uid_t Nobody = 65534;
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
        // The folder the links point at: root's, with a data file of root's.
        const QString sVictim = Path(QStringLiteral("ziel"));
        QVERIFY(QDir().mkdir(sVictim));
        Create(sVictim + QStringLiteral("/d.qbx"), {QStringLiteral("Root")});
        const QString sHome = Path(QStringLiteral("home"));
        QVERIFY(QDir().mkdir(sHome));
        QCOMPARE(::chown(QFile::encodeName(sHome).constData(), Nobody, Nobody), 0);
        const QString sForeign = sHome + QStringLiteral("/ordner");
        const QString sOwn = Path(QStringLiteral("eigen"));
        QString sFolder;
        if (sLink == QLatin1String("root's own")) {
            QVERIFY(QFile::link(sVictim, sOwn));
            sFolder = sOwn;
        } else {
            const pid_t pid = ::fork();
            if (pid == 0) {
                const bool fOk = ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0 &&
                                 ::symlink(QFile::encodeName(sVictim).constData(),
                                           QFile::encodeName(sForeign).constData()) == 0;
                ::_exit(fOk ? 0 : 1);
            }
            int nStatus = 0;
            ::waitpid(pid, &nStatus, 0);
            QVERIFY(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
            sFolder = sForeign;
            if (sLink == QLatin1String("root's own via another's")) {
                QVERIFY(QFile::link(sForeign, sOwn));
                sFolder = sOwn;
            }
        }
        const bool fRefused = sLink != QLatin1String("root's own");
        const auto victimState = [&] {
            QStringList v;
            const QDir dir(sVictim);
            for (const QString& s :
                 dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
                v << s + u'=' + QString::fromLatin1(ReadBytes(dir.filePath(s)).toHex());
            return v;
        };
        const QStringList before = victimState();

        const QString sOld = sFolder + QStringLiteral("/d.qbx");
        const QString sNew = sFolder + QStringLiteral("/neu.qbx");
        QString sWritten = sNew; // what the write makes in the folder when allowed
        pDataFileParser doc;
        const auto fromElsewhere = [&] {
            const QString sSource = Path(QStringLiteral("quelle.qbx"));
            Create(sSource, {QStringLiteral("Quelle")});
            Open(doc, sSource);
        };
        std::optional<FwError> e;
        if (sWrite == QLatin1String("open and save")) {
            Open(doc, sOld);
            // Read, but no lock file where the link points.
            if (fRefused)
                QCOMPARE(victimState(), before);
            doc.DataFile()->Sections().Add(QStringLiteral("Zwei"));
            e = ErrorOf([&] { doc.SaveFile(true); });
            sWritten = sFolder + QStringLiteral("/d.bak");
        } else if (sWrite == QLatin1String("password")) {
            Open(doc, sOld);
            doc.SetPW(QStringLiteral("anders"));
            e = ErrorOf([&] { doc.Save(true); });
            sWritten = sFolder + QStringLiteral("/d.bak");
        } else if (sWrite == QLatin1String("save as")) {
            fromElsewhere();
            e = ErrorOf([&] { doc.SaveAs(sNew); });
        } else if (sWrite == QLatin1String("new data file")) {
            ScriptPassword(Password);
            e = ErrorOf([&] { doc.NewFile(sNew); });
        } else if (sWrite == QLatin1String("import")) {
            const QString sText = Path(QStringLiteral("neu.txt"));
            QVERIFY(WriteBytes(sText, "[A]\r\n1"));
            doc.SetDataFilename(sNew);
            e = ErrorOf([&] { doc.ImportToDataFile(sText, [](QString& sPW) { sPW = Password; }); });
        } else if (sWrite == QLatin1String("text export")) {
            fromElsewhere();
            sWritten = sFolder + QStringLiteral("/neu.txt");
            e = ErrorOf([&] { doc.SaveFileAsText(sWritten); });
        } else if (sWrite == QLatin1String("keep unasked")) {
            // Where its save is refused, the end writes a conflict copy
            // beside the data file: that must not land there either.
            Open(doc, sOld);
            doc.DataFile()->Sections().Add(QStringLiteral("Zwei"));
            e = ErrorOf([&] { (void)doc.KeepUnasked(QDateTime(QDate(2027, 1, 4), QTime(6, 0))); });
            sWritten = sFolder + QStringLiteral("/d.bak");
        }

        if (!fRefused) {
            QVERIFY2(!e, e ? qPrintable(e->Description()) : "");
            QVERIFY2(QFileInfo::exists(sWritten), qPrintable(sWritten));
            return;
        }
        QVERIFY(e);
        QVERIFY2(e->Description().contains(QStringLiteral("symbolische Verknüpfung")) &&
                     e->Description().contains(sForeign),
                 qPrintable(e->Description()));
        QCOMPARE(victimState(), before);
        QVERIFY(QFileInfo(sForeign).isSymLink());
    }

    void leftoversGoWhenTheFileIsLocked()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        Create(sFile, {QStringLiteral("Eins")});
        QVERIFY(WriteBytes(Path(QStringLiteral(".d.qbx.qbxtmp-AbCd12")), "verschlüsselt"));
        QVERIFY(WriteBytes(Path(QStringLiteral(".d.bak.qbxtmp-9xYz00")), "verschlüsselt"));
        QVERIFY(WriteBytes(Path(QStringLiteral("notiz.txt")), "fremd"));
        pDataFileParser doc;
        Open(doc, sFile);
        // Held, and nothing of it in the data folder.
        QVERIFY(!LockIsFree(sFile));
        QCOMPARE(
            QDir(m_dir->path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name),
            (QStringList{QStringLiteral("d.qbx"), QStringLiteral("notiz.txt")}));
    }

    // A sync tool that renames its own versions over the data file, as fast
    // as it can, while saves run: none of its versions is lost by a save.
    // Each one is in the data file at the end, in its ".bak", in a conflict
    // copy, or was read by the saver before it wrote (as a merge reads it),
    // unless the tool itself put its next version in its place.
    void racingRenamerLosesNothing()
    {
        const QString sFile = Path(QStringLiteral("d.qbx"));
        QVERIFY(WriteBytes(sFile, "S0"));
        QTemporaryDir logDir;
        const QByteArray log = QFile::encodeName(logDir.filePath(QStringLiteral("renamer.log")));
        const QByteArray data = QFile::encodeName(sFile);
        const QByteArray incoming = QFile::encodeName(Path(QStringLiteral(".sync.tmp")));
        int fdStop[2];
        QCOMPARE(::pipe(fdStop), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fdStop[1]);
            FILE* pLog = ::fopen(log.constData(), "w");
            if (!pLog)
                ::_exit(2);
            for (int k = 1; k < 1000000; ++k) {
                pollfd stop{fdStop[0], POLLIN, 0};
                if (::poll(&stop, 1, 0) > 0)
                    break; // the saves are done
                const QByteArray mine = "R" + QByteArray::number(k);
                FILE* pNew = ::fopen(incoming.constData(), "w");
                if (!pNew ||
                    ::fwrite(mine.constData(), 1, size_t(mine.size()), pNew) !=
                        size_t(mine.size()) ||
                    ::fclose(pNew) != 0)
                    ::_exit(3);
                // Its own exchange, so that it knows which of its versions
                // it displaced itself.
                if (::renameat2(AT_FDCWD, incoming.constData(), AT_FDCWD, data.constData(),
                                RENAME_EXCHANGE) != 0)
                    ::_exit(4);
                char back[64] = {};
                FILE* pBack = ::fopen(incoming.constData(), "r");
                const size_t n = pBack ? ::fread(back, 1, sizeof back - 1, pBack) : 0;
                if (pBack)
                    ::fclose(pBack);
                if (n > 0 && back[0] == 'R')
                    ::fprintf(pLog, "D %s\n", back + 1);
                ::unlink(incoming.constData());
                ::fprintf(pLog, "W %d\n", k);
                // Paced like a sync tool that brings a version every few
                // milliseconds, so that saves get through between them and
                // some of its renames fall inside a save.
                ::usleep(useconds_t(500 + (k * 7919) % 3000));
            }
            ::fclose(pLog);
            ::_exit(0);
        }
        ::close(fdStop[0]);

        cuGuardedFile guard;
        QSet<QByteArray> vSeen; // read by the saver before it wrote
        int nReplaced = 0;
        tmfw::FileStamp stamp;
        for (int i = 1; i <= 150; ++i) {
            if (i == 1 || guard.ChangedOnDisk(sFile)) {
                const QByteArray there = St().ReadTextFileStamped(sFile, stamp);
                vSeen.insert(there);
                guard.Remember(sFile, stamp, there);
            }
            const auto e = ErrorOf([&] {
                guard.Replace(sFile, "S" + QByteArray::number(i), true, false,
                              qbx::PlainDataFileErrors());
            });
            if (e) {
                QVERIFY2(e->Number() == qbx::ErrDataFileReplaced, qPrintable(e->Description()));
                ++nReplaced;
            }
        }
        QCOMPARE(::write(fdStop[1], "x", 1), ssize_t(1));
        int nStatus = -1;
        QCOMPARE(::waitpid(pid, &nStatus, 0), pid);
        ::close(fdStop[1]);
        QVERIFY2(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0,
                 qPrintable(QString::number(nStatus)));

        QSet<QByteArray> vKept = {ReadBytes(sFile), ReadBytes(Path(QStringLiteral("d.bak")))};
        int nCopies = 0;
        for (const QString& sName : QDir(m_dir->path()).entryList(QDir::Files)) {
            if (!qbx::IsConflictCopyName(sName, QStringLiteral("d.qbx")))
                continue;
            ++nCopies;
            vKept.insert(ReadBytes(Path(sName)));
            struct stat st
            {
            };
            QCOMPARE(::lstat(QFile::encodeName(Path(sName)).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0600);
        }
        QFile renamerLog(QFile::decodeName(log));
        QVERIFY(renamerLog.open(QIODevice::ReadOnly));
        QSet<QByteArray> vWritten;
        QSet<QByteArray> vDisplaced;
        for (const QByteArray& line : renamerLog.readAll().split('\n')) {
            if (line.startsWith("W "))
                vWritten.insert("R" + line.mid(2));
            else if (line.startsWith("D "))
                vDisplaced.insert("R" + line.mid(2));
        }
        QVERIFY(!vWritten.isEmpty());
        QStringList vLost;
        for (const QByteArray& version : std::as_const(vWritten))
            if (!vDisplaced.contains(version) && !vKept.contains(version) &&
                !vSeen.contains(version))
                vLost << QString::fromLatin1(version);
        QVERIFY2(vLost.isEmpty(), qPrintable(vLost.join(u' ')));
        qInfo("%lld versions of the renamer, %d saves refused, %d conflict copies",
              qlonglong(vWritten.size()), nReplaced, nCopies);
    }
};

QBX_TEST_MAIN(TestDataSafety)
#include "tst_datasafety.moc"
