// The data held only sealed while the program is locked: sealing keeps every
// entry and change, derives no key, wipes the clear data and the password;
// only the password opens them again; sealed data are saved like a data file.
#include "DataStoreTestUtil.h"

#include "mDataFileMsg.h"
#include "pDataFileParser.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dstest;

namespace {

// Entries are put into an open parser, sealed, and then either unsealed or saved while sealed; the
// outcome is compared with the entries put in and with the bytes on disk. Open comes before
// SealData, because sealing needs the password given at opening. ScriptPassword goes before each
// OpenFile of a file saved with a password. Each test row works in a temporary folder of its own,
// so no lock, backup or file is left from the row before.
const QString Password = QStringLiteral("Schlüssel-7");

using Entries = QList<QPair<QString, QString>>;

// Only for an open parser: DataFile() is null while the data are sealed.
Entries EntriesOf(const pDataFileParser& doc)
{
    Entries v;
    for (const cuDataFileSection& e : doc.DataFile()->Sections())
        v.append({e.Name(), e.Value()});
    return v;
}

// Replaces all entries in memory and writes nothing to disk. The names must differ by more than
// case, as Add refuses a key that is already there.
void Put(pDataFileParser& doc, const Entries& vEntries)
{
    cuDataFileSections& sections = doc.DataFile()->Sections();
    sections.Clear();
    for (const auto& [sName, sValue] : vEntries)
        sections.Add(sName).SetValue(sValue);
}

bool LockIsFree(const QString& sPath)
{
    return St().TryLockFile(sPath) != nullptr;
}

} // namespace

class TestSealed : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_dir;
    // Valid only after init(), which fills m_dir.
    QString DataPath() const { return m_dir->filePath(QStringLiteral("notizen.qbx")); }

    // A saved data file with vSaved, open in doc.
    void Open(pDataFileParser& doc, const Entries& vSaved)
    {
        ScriptPassword(Password);
        bool fNew = false;
        QVERIFY(doc.OpenFile(DataPath(), fNew));
        Put(doc, vSaved);
        // From here on vSaved is the state on disk, and what a test puts in afterwards is an
        // unsaved change. This save must leave no notizen.bak, or the row "without .bak" would
        // find one.
        doc.SaveFile(false);
    }

private slots:
    // Runs before each row, not just once per slot. emplace destroys the former QTemporaryDir, and
    // its folder with it, before it makes the new one.
    void init()
    {
        qbxtest::Modal().Reset();
        m_dir.emplace(qbxtest::HomeDir() + QStringLiteral("/sealed-XXXXXX"));
        QVERIFY(m_dir->isValid());
    }

    void sealingKeepsEveryChange_data()
    {
        QTest::addColumn<Entries>("vSaved");
        QTest::addColumn<Entries>("vUnsaved");
        const Entries vSaved = {{QStringLiteral("Bank"), QStringLiteral("IBAN DE12")},
                                {QStringLiteral("Tür"), QStringLiteral("Code 4711")}};
        QTest::newRow("nothing changed") << vSaved << vSaved;
        // Three changes in one row: the two entries swap places, a text gets a second line, and an
        // entry without text is added.
        QTest::newRow("text changed, entry added, order kept")
            << vSaved
            << Entries{{QStringLiteral("Tür"), QStringLiteral("Code 0815\r\nHinterhof")},
                       {QStringLiteral("Bank"), QStringLiteral("IBAN DE12")},
                       {QStringLiteral("Ärger"), QString()}};
        // Guards against trimming: blanks at both ends, an empty line in the middle, and a text
        // that is nothing but a line break.
        QTest::newRow("umlauts, euro, blanks and empty lines")
            << vSaved
            << Entries{{QStringLiteral("Straße €"), QStringLiteral("  vorn\r\n\r\nhinten  ")},
                       {QStringLiteral("b"), QStringLiteral("\r\n")}};
    }

    void sealingKeepsEveryChange()
    {
        QFETCH(Entries, vSaved);
        QFETCH(Entries, vUnsaved);
        pDataFileParser doc;
        Open(doc, vSaved);
        Put(doc, vUnsaved);
        const QByteArray onDisk = ReadBytes(DataPath());

        // Only the difference matters, so derivations made by the open before do not disturb the
        // check.
        const quint64 nDerivations = St().KeyDerivations();
        doc.SealData();
        // The key of the open served: sealing ran no memory-hard derivation.
        QCOMPARE(St().KeyDerivations(), nDerivations);
        QVERIFY(doc.IsSealed());
        QVERIFY(!doc.DataFile());
        QVERIFY(!doc.HasPW());
        // Sealing writes nothing and keeps the file's lock.
        QCOMPARE(ReadBytes(DataPath()), onDisk);
        QVERIFY(!LockIsFree(DataPath()));

        // Differs from the password only in the case of its first letter. A wrong or empty
        // password gives false, not an error, and leaves the data sealed, so that a further try
        // can succeed.
        QVERIFY(!doc.UnsealData(QStringLiteral("schlüssel-7")));
        QVERIFY(!doc.UnsealData(QString()));
        QVERIFY(doc.IsSealed());
        QVERIFY(!doc.DataFile());

        QVERIFY(doc.UnsealData(Password));
        QVERIFY(!doc.IsSealed());
        QCOMPARE(EntriesOf(doc), vUnsaved);
        QVERIFY(doc.HasPW());
        // sPW is wiped right after the comparison. The save and the reopening below show that the
        // parser's own password is untouched by that.
        QString sPW = doc.PW();
        QCOMPARE(sPW, Password);
        tmfw::SecretBytes::WipeString(sPW);
        // After unlocking, the data save with the password as before.
        doc.SaveFile(true);
        pDataFileParser again;
        // doc is still alive and may hold the file's lock, so the second reader must do without
        // one.
        again.SetLockWhileOpen(false);
        ScriptPassword(Password);
        bool fNew = false;
        QVERIFY(again.OpenFile(DataPath(), fNew));
        QCOMPARE(EntriesOf(again), vUnsaved);
    }

    void sealedDataSaveWithoutThePassword_data()
    {
        QTest::addColumn<bool>("fWithBackup");
        QTest::newRow("with .bak") << true;
        QTest::newRow("without .bak") << false;
    }

    void sealedDataSaveWithoutThePassword()
    {
        QFETCH(bool, fWithBackup);
        const Entries vSaved = {{QStringLiteral("alt"), QStringLiteral("alter Text")}};
        const Entries vUnsaved = {{QStringLiteral("alt"), QStringLiteral("neuer Text")},
                                  {QStringLiteral("neu"), QStringLiteral("noch nicht gespeichert")}};
        const QString sBak = m_dir->filePath(QStringLiteral("notizen.bak"));
        {
            // The inner block ends this parser, and with it its hold on the file, before a second
            // one opens the same path with locking left on.
            pDataFileParser doc;
            Open(doc, vSaved);
            Put(doc, vUnsaved);
            doc.SealData();
            // Taken before the sealed save: the backup must be the former file byte for byte.
            const QByteArray before = ReadBytes(DataPath());
            doc.SaveSealedData(fWithBackup);
            QVERIFY(!doc.HasPW());
            QCOMPARE(QFile::exists(sBak), fWithBackup);
            if (fWithBackup)
                QCOMPARE(ReadBytes(sBak), before);
            // Saved twice while locked: the second save is checked against the first.
            doc.SaveSealedData(false);
        }
        pDataFileParser doc;
        ScriptPassword(Password);
        bool fNew = false;
        QVERIFY(doc.OpenFile(DataPath(), fNew));
        QCOMPARE(EntriesOf(doc), vUnsaved);
    }

    void sealedSaveKeepsAReplacedFile()
    {
        pDataFileParser doc;
        Open(doc, {{QStringLiteral("a"), QStringLiteral("1")}});
        doc.SealData();
        // Another program replaced the file (a sync tool does not ask for the lock).
        const QByteArray theirs = ReadBytes(DataPath()) + QByteArray("x");
        QVERIFY(QFile::remove(DataPath()));
        QVERIFY(WriteBytes(DataPath(), theirs));
        // The refused save must leave the other program's file alone, and the sealed data must
        // stay in memory for the next attempt.
        const auto err = ErrorOf([&] { doc.SaveSealedData(true); });
        QVERIFY(err);
        QCOMPARE(err->Number(), qbx::ErrDataFileReplaced);
        QCOMPARE(ReadBytes(DataPath()), theirs);
        // The second argument overrides the check for a replaced file. The same call without it
        // has just failed.
        doc.SaveSealedData(true, true);
        QVERIFY(ReadBytes(DataPath()) != theirs);
        QVERIFY(doc.UnsealData(Password));
        QCOMPARE(EntriesOf(doc), (Entries{{QStringLiteral("a"), QStringLiteral("1")}}));
    }

    void nothingToSealWithoutAPassword()
    {
        // A header-less data file is open without a password.
        QVERIFY(WriteBytes(DataPath(), QByteArray("[a]\r\nklar")));
        pDataFileParser doc;
        bool fNew = false;
        QVERIFY(doc.OpenFile(DataPath(), fNew));
        // The refusal must cost nothing: the data stay open and the entry is still readable
        // afterwards.
        QVERIFY(ErrorOf([&] { doc.SealData(); }));
        QVERIFY(!doc.IsSealed());
        QCOMPARE(EntriesOf(doc), (Entries{{QStringLiteral("a"), QStringLiteral("klar")}}));
        QVERIFY(ErrorOf([&] { doc.SaveSealedData(false); }));
        // With nothing sealed this is an error, unlike a wrong password, for which UnsealData
        // returns false.
        QVERIFY(ErrorOf([&] { (void)doc.UnsealData(Password); }));
    }
};

QBX_TEST_MAIN(TestSealed)
#include "tst_sealed.moc"
