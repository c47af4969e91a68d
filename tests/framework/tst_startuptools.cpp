// The command-line parser and the initialisation-file reader.
#include "TestEnv.h"

#include "muFwHlp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tmfw;

// The tests get a new parser or ini reader from the startup service and own it through a
// unique_ptr, so no parsed state passes from one row to the next. What they share is the temporary
// folder, which QTemporaryDir removes when the test object is destroyed.
class TestStartupTools : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Uses one file name for the rows and truncates it, so a shorter content leaves no rest of a
    // longer one. A null string reports that the file could not be opened. The local QFile closes
    // on return, so the content is on disk before the reader opens it.
    QString WriteIni(const QByteArray& bytes)
    {
        const QString sPath = m_dir.filePath(QStringLiteral("quillbox.ini"));
        QFile file(sPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(bytes);
        return sPath;
    }

private slots:
    void parserSplitsArguments_data()
    {
        QTest::addColumn<QString>("sLine");
        QTest::addColumn<QStringList>("vArgs");

        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("only blanks") << "   \t " << QStringList();
        QTest::newRow("one") << "daten.qbx" << QStringList{"daten.qbx"};
        QTest::newRow("several blanks between")
            << "  -a   /home/anna/daten.qbx\tx  " << QStringList{"-a", "/home/anna/daten.qbx", "x"};
        QTest::newRow("quoted with blanks")
            << "\"/home/anna/Meine Daten/daten.qbx\" zwei"
            << QStringList{"/home/anna/Meine Daten/daten.qbx", "zwei"};
        // Quotes group blanks but do not split: the parts before, inside and after them form one
        // argument, and the quotes themselves disappear.
        QTest::newRow("quotes inside an argument")
            << "/home/\"anna maria\"/d.qbx" << QStringList{"/home/anna maria/d.qbx"};
        // Empty quotes are the way to pass an empty argument, so it must count and not vanish like
        // surplus blanks.
        QTest::newRow("empty quotes") << "a \"\" b" << QStringList{"a", "", "b"};
        // A missing end quote is no error: the blank between b and c still belongs to the
        // argument.
        QTest::newRow("unclosed quote runs to the end") << "a \"b c" << QStringList{"a", "b c"};
        QTest::newRow("umlauts") << "\"/home/jürgen/Übersicht.QBX\""
                                 << QStringList{"/home/jürgen/Übersicht.QBX"};
    }

    void parserSplitsArguments()
    {
        QFETCH(QString, sLine);
        QFETCH(QStringList, vArgs);
        std::unique_ptr<ICommandLineParser> pParser = fwApp()->Startup().NewCommandLineParser();
        pParser->SetOptionA(true);
        pParser->Parse(sLine);
        QCOMPARE(pParser->Count(), vArgs.size());
        // Item counts from 1 while the list counts from 0, hence the i - 1.
        for (int i = 1; i <= pParser->Count(); ++i)
            QCOMPARE(pParser->Item(i), vArgs[i - 1]);
        // Both sides of the valid range raise an error. For an empty line Count is 0, so Item(1)
        // has to fail as well.
        QVERIFY_THROWS_EXCEPTION(FwError, pParser->Item(pParser->Count() + 1));
        QVERIFY_THROWS_EXCEPTION(FwError, pParser->Item(0));
    }

    void parserStartsAfreshOnEachParse()
    {
        std::unique_ptr<ICommandLineParser> pParser = fwApp()->Startup().NewCommandLineParser();
        pParser->Parse(QStringLiteral("a b c"));
        pParser->Parse(QStringLiteral("d"));
        // Without a reset the second call would leave four arguments and Item(1) would still be
        // "a".
        QCOMPARE(pParser->Count(), 1);
        QCOMPARE(pParser->Item(1), QStringLiteral("d"));
    }

    void iniFileReadsSectionsAndKeys_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sSection");
        QTest::addColumn<QString>("sKey");
        // Section and key are expected separately, because a missing key and an empty one both
        // give an empty value. Just KeyExists tells them apart.
        QTest::addColumn<bool>("fSection");
        QTest::addColumn<bool>("fKey");
        QTest::addColumn<QString>("sValue");

        const QByteArray plain = "[Konfig]\nDatafile=/home/anna/daten.qbx\n";
        QTest::newRow("plain") << plain << "Konfig"
                               << "Datafile" << true << true << "/home/anna/daten.qbx";
        QTest::newRow("names without regard to case")
            << plain << "KONFIG"
            << "datafile" << true << true << "/home/anna/daten.qbx";
        QTest::newRow("blanks around = and names, CR LF")
            << QByteArray("; Quillbox\r\n  [ Konfig ]  \r\n  Datafile  =  /home/anna/Meine "
                          "Daten.qbx  \r\n")
            << "Konfig"
            << "Datafile" << true << true << "/home/anna/Meine Daten.qbx";
        // Blanks around a plain value are trimmed. Quotes keep the one in front of the slash and
        // are removed themselves.
        QTest::newRow("quoted value")
            << QByteArray("[Konfig]\nDatafile=\" /pfad mit blank.qbx\"\n") << "Konfig"
            << "Datafile" << true << true << " /pfad mit blank.qbx";
        // The first "=" ends the key name; a later one is part of the value.
        QTest::newRow("value with =") << QByteArray("[Konfig]\nDatafile=/a=b/c.qbx\n") << "Konfig"
                                      << "Datafile" << true << true << "/a=b/c.qbx";
        QTest::newRow("empty value") << QByteArray("[Konfig]\nDatafile=\n") << "Konfig"
                                     << "Datafile" << true << true << "";
        QTest::newRow("key in other section")
            << QByteArray("[Andere]\nDatafile=/x.qbx\n[Konfig]\nSonst=1\n") << "Konfig"
            << "Datafile" << true << false << "";
        QTest::newRow("key before any section") << QByteArray("Datafile=/x.qbx\n") << "Konfig"
                                                << "Datafile" << false << false << "";
        QTest::newRow("commented out") << QByteArray("[Konfig]\n;Datafile=/x.qbx\n") << "Konfig"
                                       << "Datafile" << true << false << "";
        // The two keys differ in case and count as the same name, so the first is used and the
        // second ignored.
        QTest::newRow("first of two keys counts")
            << QByteArray("[Konfig]\nDatafile=/eins.qbx\ndatafile=/zwei.qbx\n") << "Konfig"
            << "Datafile" << true << true << "/eins.qbx";
        // The mark stands directly before the "[". If it were not skipped, the first line would
        // not be recognised as a section.
        QTest::newRow("UTF-8 with byte-order mark")
            << QByteArray("\xef\xbb\xbf[Konfig]\nDatafile=/home/j\xc3\xbcrgen/d.qbx\n") << "Konfig"
            << "Datafile" << true << true << "/home/jürgen/d.qbx";
        // The byte FC followed by "r" is not valid UTF-8, so the reader has to fall back to the
        // older code page. The byte 80 tells Windows-1252, where it is the euro sign, from
        // Latin-1, where it is a control character.
        QTest::newRow("Windows-1252")
            << QByteArray("[Konfig]\nDatafile=/home/j\xfcrgen/\x80.qbx\n") << "Konfig"
            << "Datafile" << true << true << "/home/jürgen/€.qbx";
        QTest::newRow("empty file") << QByteArray() << "Konfig"
                                    << "Datafile" << false << false << "";
    }

    void iniFileReadsSectionsAndKeys()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sSection);
        QFETCH(QString, sKey);
        QFETCH(bool, fSection);
        QFETCH(bool, fKey);
        QFETCH(QString, sValue);

        const QString sPath = WriteIni(bytes);
        QVERIFY(!sPath.isEmpty());
        std::unique_ptr<IIniFile> pIni = fwApp()->Startup().NewIniFile();
        // The name has to be set before Read, and the queries below answer from what Read has
        // found.
        pIni->SetFileName(sPath);
        pIni->Read(QString());
        QCOMPARE(pIni->SectionExists(sSection), fSection);
        QCOMPARE(pIni->KeyExists(sSection, sKey), fKey);
        QCOMPARE(pIni->Value(sSection, sKey), sValue);
        // Read only: the file is as it was.
        QFile file(sPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares bytes and not text, so a changed line end, byte-order mark or encoding would be
        // noticed too.
        QCOMPARE(file.readAll(), bytes);
    }

    // A missing ini file is a normal case: Read raises nothing, the queries answer as for an empty
    // file, and the file is not created on the way.
    void missingIniFileHasNoSections()
    {
        std::unique_ptr<IIniFile> pIni = fwApp()->Startup().NewIniFile();
        pIni->SetFileName(m_dir.filePath(QStringLiteral("fehlt.ini")));
        pIni->Read(QString());
        QVERIFY(!pIni->SectionExists(QStringLiteral("Konfig")));
        QCOMPARE(pIni->Value(QStringLiteral("Konfig"), QStringLiteral("Datafile")), QString());
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("fehlt.ini"))));
    }
};

QBX_TEST_MAIN(TestStartupTools)
#include "tst_startuptools.moc"
