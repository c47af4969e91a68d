// String tools: text helpers, encodings, the keyed transform and whole-file I/O.
#include "TestEnv.h"

#include "muFwHlp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using tmfw::FwError;

namespace {

// Goes through fwApp() on each call, so the application must exist before a test uses it. The
// tests thereby share the tools' state, above all the cache of derived keys.
tmfw::IStringTools& St()
{
    return fwApp()->Library().StringTools();
}

// Reads with QFile and not with the tools under test, so a writer and reader that make the same
// mistake can't cancel it out. A file that can't be opened gives marker text instead of an empty
// array, so it can't pass for an empty file in a comparison.
QByteArray ReadBytes(const QString& sPath)
{
    QFile f(sPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The file is closed when f goes out of scope, so the bytes are on hand for whatever the test does
// next with the path.
void WriteBytes(const QString& sPath, const QByteArray& data)
{
    QFile f(sPath);
    // A failed check returns from this helper only; the test is then marked as failed but its
    // caller still runs on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Follows links, as stat does, and gives the permission bits alone: a regular file with st_mode
// 0100640 yields 0640. The -1 for a failed stat can't equal a mode, so a missing file fails the
// comparison.
int ModeOf(const QString& sPath)
{
    // The word struct is needed, because the function stat hides the type of the same name.
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(sPath).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Turns an expected error into a number that QCOMPARE can check. 0 means that fn returned
// normally. Only FwError is caught; another exception passes through to the caller.
template <typename Fn> int RaisedNumber(Fn fn)
{
    try {
        fn();
    } catch (const FwError& e) {
        return e.Number();
    }
    return 0;
}

} // namespace

// Qt Test runs the private slots as tests. A slot with a partner ending in _data runs once for
// each row of that table, and fetches the columns by the names given there. The string tools
// outlive the single test, so tests that count key derivations clear the cache first and compare
// differences, not totals.
class TestStringTools : public QObject
{
    Q_OBJECT

private slots:
    // One table serves six helpers: sOp picks the helper, and sArg stays empty for those that take
    // no second text.
    void textHelpers_data()
    {
        QTest::addColumn<QString>("sOp");
        QTest::addColumn<QString>("sIn");
        QTest::addColumn<QString>("sArg");
        QTest::addColumn<QString>("sExpected");
        QTest::newRow("trailing added") << "EnsureTrailing"
                                        << "/home/a"
                                        << "/"
                                        << "/home/a/";
        QTest::newRow("trailing kept") << "EnsureTrailing"
                                       << "/home/a/"
                                       << "/"
                                       << "/home/a/";
        // An empty path has to stay empty. Adding the separator would turn "no folder" into "/",
        // the root folder.
        QTest::newRow("trailing empty") << "EnsureTrailing"
                                        << ""
                                        << "/"
                                        << "";
        // The two characters of the argument are split up: the first goes before the text, the
        // second after it.
        QTest::newRow("enclose") << "Enclose"
                                 << "Konto"
                                 << "[]"
                                 << "[Konto]";
        QTest::newRow("strip both") << "StripEnclosure"
                                    << "[Konto]"
                                    << "[]"
                                    << "Konto";
        // One call takes off one character at each end, so nested brackets lose their outer pair
        // only.
        QTest::newRow("strip one each") << "StripEnclosure"
                                        << "[[Konto]]"
                                        << "[]"
                                        << "[Konto]";
        // Each end is looked at by itself: the missing "]" doesn't keep the "[" from being
        // removed.
        QTest::newRow("strip leading only") << "StripEnclosure"
                                            << "[Konto"
                                            << "[]"
                                            << "Konto";
        QTest::newRow("strip nothing") << "StripEnclosure"
                                       << "Konto"
                                       << "[]"
                                       << "Konto";
        // The folder keeps its closing separator, so a file name can be appended directly. The
        // test passes true as second argument for this helper.
        QTest::newRow("folder") << "FolderPart"
                                << "/home/a/privat.qbx"
                                << ""
                                << "/home/a/";
        QTest::newRow("base name") << "FileBaseName"
                                   << "/home/a/privat.qbx"
                                   << ""
                                   << "privat";
        // Only the last dot starts the extension: "a.b.qbx" loses ".qbx" and keeps "a.b".
        QTest::newRow("base name two dots") << "FileBaseName"
                                            << "/h/a.b.qbx"
                                            << ""
                                            << "a.b";
        QTest::newRow("base name no ext") << "FileBaseName"
                                          << "/h/privat"
                                          << ""
                                          << "privat";
        QTest::newRow("file name") << "FileNamePart"
                                   << "/home/a/privat.qbx"
                                   << ""
                                   << "privat.qbx";
    }

    void textHelpers()
    {
        QFETCH(QString, sOp);
        QFETCH(QString, sIn);
        QFETCH(QString, sArg);
        QFETCH(QString, sExpected);
        QString sOut;
        // The last branch takes every operation not named before it. A new row with a misspelt sOp
        // would therefore run FileNamePart, so a new helper needs its own branch here.
        if (sOp == QLatin1String("EnsureTrailing"))
            sOut = St().EnsureTrailing(sIn, sArg);
        else if (sOp == QLatin1String("Enclose"))
            sOut = St().Enclose(sIn, sArg);
        else if (sOp == QLatin1String("StripEnclosure"))
            sOut = St().StripEnclosure(sIn, sArg);
        else if (sOp == QLatin1String("FolderPart"))
            sOut = St().FolderPart(sIn, true);
        else if (sOp == QLatin1String("FileBaseName"))
            sOut = St().FileBaseName(sIn);
        else
            sOut = St().FileNamePart(sIn, false);
        QCOMPARE(sOut, sExpected);
    }

    void appendWithSeparator()
    {
        QString s;
        // Nothing stands before the first piece, so no separator is written.
        St().AppendWithSeparator(s, QStringLiteral("a"), QStringLiteral("\r\n"));
        QCOMPARE(s, QStringLiteral("a"));
        // An empty piece still brings its separator once the text has content, which makes an
        // empty line possible.
        St().AppendWithSeparator(s, QString(), QStringLiteral("\r\n"));
        QCOMPARE(s, QStringLiteral("a\r\n"));
        // With the fourth argument true an empty piece is skipped together with its separator, and
        // s stays as it was.
        St().AppendWithSeparator(s, QString(), QStringLiteral("\r\n"), true);
        QCOMPARE(s, QStringLiteral("a\r\n"));
        // The separator is added without regard to the one already at the end: "a\r\n" plus "\r\n"
        // plus "b" leaves an empty line between the two.
        St().AppendWithSeparator(s, QStringLiteral("b"), QStringLiteral("\r\n"));
        QCOMPARE(s, QStringLiteral("a\r\n\r\nb"));
    }

    void everyAnsiByteSurvives()
    {
        // Holds each byte value once. From 128 on, char(i) may be negative where char is signed,
        // but the bit pattern is the one wanted.
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        // The round trip has to work for the byte values to which Windows-1252 assigns no
        // character too, such as 0x81. Replacing them with a question mark or U+FFFD would lose
        // data here.
        QCOMPARE(St().TextToAnsi(St().AnsiToText(all)), all);
        // Byte 0x80 tells the code pages apart: it is the euro sign in Windows-1252 but a control
        // character in Latin-1.
        QCOMPARE(St().AnsiToText(QByteArray("\xE4\x80\xDF")), QStringLiteral("ä€ß"));
        QCOMPARE(St().TextToAnsi(QStringLiteral("ä€ß")), QByteArray("\xE4\x80\xDF"));
        // The UTF-8 of every byte is the UTF-8 of its character.
        QCOMPARE(St().AnsiToUtf8(all), St().AnsiToText(all).toUtf8());
        QCOMPARE(St().AnsiToUtf8(QByteArray()), QByteArray());
    }

    void decodeText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sExpected");
        // The "e" is written as \x65 because a hex escape takes in all hex digits that follow:
        // "\x9Fe" would be read as one oversized escape.
        QTest::newRow("utf-8") << QByteArray("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC") << "Grüße €";
        // The three bytes of the mark must go, or the text would begin with U+FEFF and no longer
        // with "[".
        QTest::newRow("bom dropped") << QByteArray("\xEF\xBB\xBF[A]") << "[A]";
        // 0xFC can't occur in UTF-8, so the bytes as a whole are read as Windows-1252, where 0x80
        // gives the euro sign.
        QTest::newRow("windows-1252") << QByteArray("Gr\xFC\xDF\x65 \x80") << "Grüße €";
        // 0xC3 announces a second byte that doesn't come. The text is thus not valid UTF-8, and
        // the lone byte is read as the Windows-1252 character.
        QTest::newRow("cut utf-8 sequence") << QByteArray("a\xC3") << "aÃ";
    }

    void decodeText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sExpected);
        QCOMPARE(St().DecodeText(bytes), sExpected);
    }

    void keyedTransformGivesTheTextBack_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Empty text gets an envelope too, and opening it gives empty text back.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("umlauts") << QStringLiteral("[Bank]\r\nÄrger über Öl: 5 €").toUtf8();
        // The length is given because the leading zero byte would otherwise end the literal at
        // once. The seven bytes also place this row under the limit of 8 in the tests' search for
        // leftover text.
        QTest::newRow("binary") << QByteArray("\0\x01\xFF\x89QBX", 7);
        QTest::newRow("one MB") << QByteArray(1 << 20, 'x');
    }

    // The same call works in both directions: plain text is sealed, and an envelope is recognised
    // as such and opened with the key.
    void keyedTransformGivesTheTextBack()
    {
        QFETCH(QByteArray, text);
        const QString sKey = QStringLiteral("Geheim-ß");
        const QByteArray sealed = St().KeyedTransform(text, sKey);
        QVERIFY(St().IsKeyedEnvelope(sealed));
        // Searches for the first 64 bytes, or for the whole text if it is shorter. Empty text is
        // contained in everything, and a very short one could turn up in the sealed bytes by
        // chance, so both are let off.
        QVERIFY(!sealed.contains(text.left(64)) || text.isEmpty() || text.size() < 8);
        QCOMPARE(St().KeyedTransform(sealed, sKey), text);
        // A second seal of the same text never repeats the first.
        QVERIFY(St().KeyedTransform(text, sKey) != sealed);
    }

    // Sealed in place behind a prefix (a file's header), with and without a
    // master salt: the prefix stays, the envelope opens to the text, bound to
    // its context, and no copy of the text is left in the buffer.
    void keyedSealInPlaceGivesTheTextBack_data() { keyedTransformGivesTheTextBack_data(); }
    // Each row runs four times, with and without spare room and with and without a master salt.
    void keyedSealInPlaceGivesTheTextBack()
    {
        QFETCH(QByteArray, text);
        const QString sKey = QStringLiteral("Geheim-ß");
        const QByteArray header("QBX-KOPF 0123456789");
        // Sealed in the buffer itself where it has the room, else moved once.
        for (const bool fRoom : {false, true})
        for (const QByteArray& masterSalt : {QByteArray(), QByteArray(16, '\x5A')}) {
            // A fresh copy for each run, since sealing overwrites it. Until then data shares its
            // buffer with text, so without the reserve below the seal has to move to a buffer of
            // its own.
            QByteArray data = text;
            // The spare room must hold the 19 bytes of the header and all that the envelope adds
            // to the text. If the envelope grows beyond that, the address check below fails.
            if (fRoom)
                data.reserve(text.size() + 4096);
            // Taken after reserve, which itself moves the data. Taken earlier, the address would
            // differ even when the seal stays in place.
            const char* pBefore = data.constData();
            // The header is passed twice: first as the prefix to put before the envelope, then as
            // the context the envelope is bound to.
            QVERIFY(St().KeyedSealInPlace(data, header, sKey, header, masterSalt));
            QCOMPARE(data.constData() == pBefore, fRoom);
            QVERIFY(data.startsWith(header));
            // A copy, so that the checks on the envelope leave data whole for the opening in place
            // at the end.
            const QByteArray envelope = data.mid(header.size());
            QVERIFY(St().IsKeyedEnvelope(envelope));
            QCOMPARE(St().DescribeKeyedEnvelope(envelope).fMasterKey, !masterSalt.isEmpty());
            QVERIFY(text.size() < 8 || !data.contains(text.left(64)));
            QCOMPARE(St().KeyedTransform(envelope, sKey, header), text);
            // The key is right and only the context differs, which is enough for the envelope to
            // be refused.
            QVERIFY_THROWS_EXCEPTION(tmfw::FwError,
                                     St().KeyedTransform(envelope, sKey, QByteArray("anders")));
            // Stays the last step of the run, because it opens the envelope inside data. The
            // second argument tells where the envelope starts behind the header.
            QCOMPARE(St().KeyedOpenInPlace(data, header.size(), sKey, header).toByteArray(), text);
        }
    }

    // Opening what was just sealed, and sealing again, reuse the derived key;
    // only a new key or a cleared cache derives again.
    void keyedTransformDerivesOncePerKey()
    {
        // Earlier tests may have left keys in the cache; with "eins" already there the first seal
        // wouldn't derive.
        St().ClearKeyCache();
        // The counter runs on through all tests, so only the distance from this value counts.
        const quint64 n0 = St().KeyDerivations();
        // The one derivation for "eins". The opening and the second seal below find the key in the
        // cache, so the count stands at n0 + 1 after three calls.
        const QByteArray sealed = St().KeyedTransform("text", QStringLiteral("eins"));
        St().KeyedTransform(sealed, QStringLiteral("eins"));
        St().KeyedTransform("more", QStringLiteral("eins"));
        QCOMPARE(St().KeyDerivations(), n0 + 1);
        St().KeyedTransform("text", QStringLiteral("zwei"));
        QCOMPARE(St().KeyDerivations(), n0 + 2);
        St().ClearKeyCache();
        // Clearing the cache loses no data: the older envelope still opens with its password, at
        // the cost of the third derivation.
        QCOMPARE(St().KeyedTransform(sealed, QStringLiteral("eins")), QByteArray("text"));
        QCOMPARE(St().KeyDerivations(), n0 + 3);
    }

    // At most eight derived keys are kept (in locked memory): a ninth pushes
    // out the oldest, and the other eight stay usable without deriving again.
    void keyedTransformKeepsEightKeys()
    {
        St().ClearKeyCache();
        QList<QByteArray> vSealed;
        // Nine passwords, pw0 to pw8, one more than the cache holds. Sealing with pw8 pushes out
        // pw0 and leaves pw1 to pw8.
        for (int i = 0; i < 9; ++i)
            vSealed << St().KeyedTransform("text", QStringLiteral("pw%1").arg(i));
        const quint64 n = St().KeyDerivations();
        // Leaves out pw0 on purpose. Opening that envelope first would derive its key again and
        // push out another one, and the count would no longer stand still.
        for (int i = 8; i >= 1; --i)
            QCOMPARE(St().KeyedTransform(vSealed[i], QStringLiteral("pw%1").arg(i)),
                     QByteArray("text"));
        QCOMPARE(St().KeyDerivations(), n);
        // The proof that pw0 was the one pushed out: its envelope opens, but needs exactly one new
        // derivation.
        QCOMPARE(St().KeyedTransform(vSealed[0], QStringLiteral("pw0")), QByteArray("text"));
        QCOMPARE(St().KeyDerivations(), n + 1);
    }

    void keyedTransformRefusesWhatDoesNotAuthenticate_data()
    {
        QTest::addColumn<QString>("sDamage");
        QTest::newRow("wrong key") << "key";
        QTest::newRow("flipped body byte") << "body";
        QTest::newRow("flipped nonce byte") << "nonce";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("absurd parameters") << "params";
    }

    // All five kinds of damage give the same error number, so a caller can't tell a wrong password
    // from a damaged file.
    void keyedTransformRefusesWhatDoesNotAuthenticate()
    {
        QFETCH(QString, sDamage);
        QByteArray sealed = St().KeyedTransform(QByteArray("[A]\r\ngeheim"), QStringLiteral("pw"));
        QString sKey = QStringLiteral("pw");
        // Each case changes a single thing. The body and nonce cases flip one bit with XOR, which
        // surely alters the byte; a fixed value could by chance be the one already there. "PW" for
        // "pw" shows that letter case counts in the key.
        if (sDamage == QLatin1String("key"))
            sKey = QStringLiteral("PW");
        else if (sDamage == QLatin1String("body"))
            sealed[sealed.size() - 20] = char(sealed[sealed.size() - 20] ^ 1);
        else if (sDamage == QLatin1String("nonce"))
            sealed[40] = char(sealed[40] ^ 0x80);
        else if (sDamage == QLatin1String("cut"))
            sealed.chop(1);
        else
            sealed[12] = char(0x7F); // opslimit in the billions
        // The damaged bytes must still be taken for an envelope. If they were taken for plain
        // text, the call would seal them, nothing would be raised, and the number would be 0.
        QCOMPARE(RaisedNumber([&] { St().KeyedTransform(sealed, sKey); }),
                 int(tmfw::ErrEnvelopeAuth));
    }

    // Two names are the same file when they lead to one file on disk; on
    // Linux names that differ only in letter case are two files.
    void sameFile_data()
    {
        QTest::addColumn<QString>("sFirst");
        QTest::addColumn<QString>("sSecond");
        QTest::addColumn<bool>("fSame");
        QTest::newRow("same name") << "d.qbx"
                                   << "d.qbx" << true;
        // Both files exist and have the same content, so neither a missing file nor a difference
        // in content can decide the answer.
        QTest::newRow("other letter case") << "d.qbx"
                                           << "D.qbx" << false;
        QTest::newRow("through a link") << "d.qbx"
                                        << "link.qbx" << true;
        // The link "ordner" points to the temporary folder itself, so "ordner/d.qbx" leads back to
        // the same file.
        QTest::newRow("through a linked folder") << "d.qbx"
                                                 << "ordner/d.qbx" << true;
        // A hard link has no target to follow: the paths stay different, and only the identity of
        // the file on disk shows that they are one.
        QTest::newRow("hard link") << "d.qbx"
                                   << "hart.qbx" << true;
        QTest::newRow("with dots") << "d.qbx"
                                   << "unter/../d.qbx" << true;
        // Neither name exists, so there is nothing on disk to compare and the paths must match
        // once "./" is taken out.
        QTest::newRow("missing, same name") << "neu.qbx"
                                            << "./neu.qbx" << true;
        QTest::newRow("missing and existing") << "neu.qbx"
                                              << "d.qbx" << false;
        // An empty name stands for no file, so it isn't even the same as another empty name.
        QTest::newRow("empty") << ""
                               << "" << false;
    }
    void sameFile()
    {
        QFETCH(QString, sFirst);
        QFETCH(QString, sSecond);
        QFETCH(bool, fSame);
        QTemporaryDir dir;
        WriteBytes(dir.filePath(QStringLiteral("d.qbx")), "1");
        WriteBytes(dir.filePath(QStringLiteral("D.qbx")), "1");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("unter")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("d.qbx")),
                            dir.filePath(QStringLiteral("link.qbx"))));
        QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("ordner"))));
        // Made with the system call, since QFile::link creates symbolic links on Linux.
        QVERIFY(::link(QFile::encodeName(dir.filePath(QStringLiteral("d.qbx"))).constData(),
                       QFile::encodeName(dir.filePath(QStringLiteral("hart.qbx"))).constData()) ==
                0);
        // An empty name is passed on as it is. dir.filePath would turn it into the path of the
        // folder, and the "empty" row would then compare an existing folder with itself.
        const auto full = [&](const QString& s) { return s.isEmpty() ? s : dir.filePath(s); };
        QCOMPARE(St().SameFile(full(sFirst), full(sSecond)), fSame);
        // The answer must not depend on the order of the two names.
        QCOMPARE(St().SameFile(full(sSecond), full(sFirst)), fSame);
    }

    void bytesSurviveAWriteAndRead()
    {
        QTemporaryDir dir;
        const QString sPath = dir.filePath(QStringLiteral("a.qbx"));
        // As 7 and 256 have no common factor, i * 7 runs through all 256 byte values before it
        // repeats. The 3000 bytes thus contain zeros, line ends and sequences invalid as UTF-8,
        // which any conversion on the way would change.
        QByteArray data(3000, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 7);
        St().WriteTextFile(sPath, data);
        QCOMPARE(St().ReadTextFile(sPath), data);
        // Looks at the disk without the tools, in case the reading undoes a change made by the
        // writing.
        QCOMPARE(ReadBytes(sPath), data);
    }

    void newFilesAreOwnerOnlyAndReplacedKeepTheirMode()
    {
        QTemporaryDir dir;
        const QString sNew = dir.filePath(QStringLiteral("new.qbx"));
        St().WriteTextFile(sNew, "eins");
        QCOMPARE(ModeOf(sNew), 0600);

        const QString sOld = dir.filePath(QStringLiteral("old.qbx"));
        WriteBytes(sOld, "alt");
        // 0640 differs from the 0600 of a new file, so a file created afresh without taking over
        // the old mode is noticed.
        QVERIFY(::chmod(QFile::encodeName(sOld).constData(), 0640) == 0);
        St().WriteTextFile(sOld, "neu");
        QCOMPARE(ReadBytes(sOld), QByteArray("neu"));
        QCOMPARE(ModeOf(sOld), 0640);
        // Just the two data files may be there. Hidden names are listed too, so a temporary file
        // with a leading dot would be counted.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void aLinkStaysALink()
    {
        QTemporaryDir dir;
        const QString sReal = dir.filePath(QStringLiteral("real.qbx"));
        const QString sLink = dir.filePath(QStringLiteral("link.qbx"));
        WriteBytes(sReal, "alt");
        QVERIFY(QFile::link(sReal, sLink));
        St().WriteTextFile(sLink, "neu");
        // Renaming a new file over the link's own name would replace the link by a regular file.
        // The write therefore has to go to the file the link leads to.
        QVERIFY(QFileInfo(sLink).isSymLink());
        QCOMPARE(ReadBytes(sReal), QByteArray("neu"));
    }

    // Each cause has its own error number, so the caller can tell them apart.
    void failedWritesLeaveTheOldFile_data()
    {
        QTest::addColumn<QString>("sCase");
        QTest::addColumn<int>("lNumber");
        QTest::newRow("read-only file") << "readonly" << 70;
        QTest::newRow("missing folder") << "missing" << 76;
        QTest::newRow("folder as target") << "folder" << 75;
    }

    void failedWritesLeaveTheOldFile()
    {
        QFETCH(QString, sCase);
        QFETCH(int, lNumber);
        QTemporaryDir dir;
        QString sPath = dir.filePath(QStringLiteral("a.qbx"));
        // The file exists in all three cases. In the last two sPath is then pointed elsewhere, and
        // the file serves as a bystander that must stay untouched.
        WriteBytes(sPath, "alt");
        // Renaming over a file on Linux needs rights to its folder, not to the file. A write that
        // replaces by renaming must look at the file's own mode to refuse here.
        if (sCase == QLatin1String("readonly"))
            QVERIFY(::chmod(QFile::encodeName(sPath).constData(), 0444) == 0);
        else if (sCase == QLatin1String("missing"))
            sPath = dir.filePath(QStringLiteral("nirgends/a.qbx"));
        else
            sPath = dir.path();
        QCOMPARE(RaisedNumber([&] { St().WriteTextFile(sPath, "neu"); }), lNumber);
        // The path is built again, because sPath no longer names this file in two of the cases.
        QCOMPARE(ReadBytes(dir.filePath(QStringLiteral("a.qbx"))), QByteArray("alt"));
        // No temporary file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void readErrors_data()
    {
        QTest::addColumn<QString>("sCase");
        QTest::addColumn<int>("lNumber");
        QTest::newRow("missing file") << "missing" << 53;
        QTest::newRow("folder") << "folder" << 75;
    }

    void readErrors()
    {
        QFETCH(QString, sCase);
        QFETCH(int, lNumber);
        QTemporaryDir dir;
        const QString sPath =
            sCase == QLatin1String("missing") ? dir.filePath(QStringLiteral("x.qbx")) : dir.path();
        QCOMPARE(RaisedNumber([&] { St().ReadTextFile(sPath); }), lNumber);
        // A folder doesn't count as a file, so this holds for both rows; only FolderExists tells
        // them apart.
        QVERIFY(!St().FileExists(sPath));
        QCOMPARE(St().FolderExists(sPath), sCase == QLatin1String("folder"));
    }

    void fileOperationCopiesWithTheSourcesMode()
    {
        QTemporaryDir dir;
        const QString sSource = dir.filePath(QStringLiteral("privat.qbx"));
        const QString sTarget = dir.filePath(QStringLiteral("privat.bak"));
        WriteBytes(sSource, QByteArray("\x00\xFFqbx", 5));
        // An unusual mode, so the target can have it only if it was taken from the source.
        QVERIFY(::chmod(QFile::encodeName(sSource).constData(), 0604) == 0);
        // The target exists already and is longer than the five bytes of the source: leftovers of
        // the old content would show in the comparison.
        WriteBytes(sTarget, "older backup");
        auto op = fwApp()->NewFileOperation();
        op->SetMode(8);
        op->ClearFiles();
        op->AddFile(sSource, sTarget);
        QVERIFY(op->Execute());
        QCOMPARE(ReadBytes(sTarget), QByteArray("\x00\xFFqbx", 5));
        QCOMPARE(ModeOf(sTarget), 0604);

        auto failing = fwApp()->NewFileOperation();
        failing->AddFile(dir.filePath(QStringLiteral("missing.qbx")), sTarget);
        // A missing source is reported by the return value, not by an exception, and the earlier
        // backup survives.
        QVERIFY(!failing->Execute());
        QCOMPARE(ReadBytes(sTarget), QByteArray("\x00\xFFqbx", 5));
    }
};

QBX_TEST_MAIN(TestStringTools)
#include "tst_stringtools.moc"
