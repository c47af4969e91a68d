// The file header record and the password verifier: layout of a new header,
// what a password change renews, and that any header read from a file is
// written back byte for byte.
#include "DataStoreTestUtil.h"

#include "cuDataFileSections.h"
#include "pDataFileParser.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

using namespace dstest;

namespace {

// Field positions in the header text (0-based start, width).
struct Field
{
    int iStart;
    int lWidth;
};
constexpr Field Banner{0, 198}, Fill1{198, 213}, VerifierLength{411, 2}, Fill2{413, 180},
    Verifier{593, 392}, Salt{985, 10}, Fill3{995, 229};

QString FieldOf(const QString& sHeader, Field f)
{
    return sHeader.mid(f.iStart, f.lWidth);
}

QList<QPair<QString, QString>> EntriesOf(const pDataFileParser& doc)
{
    QList<QPair<QString, QString>> v;
    if (doc.DataFile())
        for (const cuDataFileSection& e : doc.DataFile()->Sections())
            v.append({e.Name(), e.Value()});
    return v;
}

// The checksum of header version 2: 32 hex digits just before the final CR LF.
constexpr int ChecksumAt = 1190;
constexpr int ChecksumLength = 32;

// Field 7 without the checksum.
QString Fill3WithoutChecksum(const QString& sHeader)
{
    return sHeader.mid(Fill3.iStart, ChecksumAt - Fill3.iStart) +
           sHeader.mid(ChecksumAt + ChecksumLength);
}

// Keyed BLAKE2b-128 of every header byte but the checksum's own, from the
// definition in docs/file-format.md.
QByteArray ExpectedChecksum(const QByteArray& header)
{
    const QByteArray key("Quillbox-HDR-v2!");
    crypto_generichash_state st;
    crypto_generichash_init(&st, reinterpret_cast<const unsigned char*>(key.constData()), 16, 16);
    const QByteArray covered = header.left(ChecksumAt) + header.mid(ChecksumAt + ChecksumLength);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(covered.constData()),
                              size_t(covered.size()));
    unsigned char sum[16];
    crypto_generichash_final(&st, sum, sizeof sum);
    return QByteArray(reinterpret_cast<const char*>(sum), 16).toHex();
}

// A data file of header version 1, as earlier builds wrote it: verifier of
// Argon2id of the password itself, body with its own Argon2id key.
QByteArray VersionOneFile(const QString& sPassword, const QByteArray& plain)
{
    pDataFileParser doc;
    doc.SetPW(sPassword);
    QString sHeader = doc.HeaderText();
    const QString sVerifier = cuDataFileHeader::PWVerifier(
        sPassword, FieldOf(sHeader, Salt), QStringLiteral("a2id:2:65536:"));
    sHeader.replace(VerifierLength.iStart, 2, QString::number(sVerifier.size()));
    sHeader.replace(Verifier.iStart, Verifier.lWidth,
                    sVerifier + QString(Verifier.lWidth - sVerifier.size(), QLatin1Char(' ')));
    const QByteArray header = St().TextToAnsi(sHeader);
    return header + St().KeyedTransform(plain, sPassword, header);
}

} // namespace

class TestHeader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void init() { qbxtest::Modal().Reset(); }

    void verifierKnownAnswers_data()
    {
        QTest::addColumn<QString>("sPassword");
        QTest::addColumn<QString>("sSalt");
        QTest::addColumn<QString>("sVerifier");
        // Computed from the definition with libsodium and Python's blake2b,
        // outside this program; a change here makes every file unopenable.
        QTest::newRow("ascii salt")
            << QStringLiteral("Geheim€ß") << "AbCdEfGhIj"
            << "a2id:2:65536:b4c0a821dbc90988fc6c85a62e197fd55ef66327cfe90350ec2107d07d840494";
        QTest::newRow("windows-1252 salt")
            << "geheim" << QStringLiteral("Ä€xyz!#~+\u0081")
            << "a2id:2:65536:907260a04f794d4c2bf866761c763e4fe317cd560966d1b7dfd3be680f2b1a31";
    }
    void verifierKnownAnswers()
    {
        QFETCH(QString, sPassword);
        QFETCH(QString, sSalt);
        QFETCH(QString, sVerifier);
        // A stored verifier of version 1 is checked with its own kind.
        QCOMPARE(cuDataFileHeader::PWVerifier(sPassword, sSalt, sVerifier), sVerifier);
    }

    // Version 2: a master key (Argon2id under a salt made from field 6 with
    // another key), the verifier split from it with crypto_kdf.
    void verifierKnownAnswersVersion2_data()
    {
        QTest::addColumn<QString>("sPassword");
        QTest::addColumn<QString>("sSalt");
        QTest::addColumn<QString>("sVerifier");
        // Computed outside this program: Argon2id through libsodium, the salt
        // and the subkey with Python's hashlib.blake2b.
        QTest::newRow("ascii salt")
            << QStringLiteral("Geheim€ß") << "AbCdEfGhIj"
            << "a2kdf:2:65536:45a381f2c8e20f10ca8147c2785aea1eb41596fc0adb27a9bc006a939a079c4c";
        QTest::newRow("windows-1252 salt")
            << "geheim" << QStringLiteral("Ä€xyz!#~+\u0081")
            << "a2kdf:2:65536:f2de4f2d8a605ca2f6da5cc71921049b410e5ab5f95dcbacc4290896c135fb9f";
    }
    void verifierKnownAnswersVersion2()
    {
        QFETCH(QString, sPassword);
        QFETCH(QString, sSalt);
        QFETCH(QString, sVerifier);
        QCOMPARE(cuDataFileHeader::PWVerifier(sPassword, sSalt), sVerifier);
        QCOMPARE(cuDataFileHeader::PWVerifier(sPassword, sSalt, sVerifier), sVerifier);
    }

    void verifierTellsPasswordsApart()
    {
        const QString sSalt = QStringLiteral("0123456789");
        const QString a = cuDataFileHeader::PWVerifier(QStringLiteral("Kennwort"), sSalt);
        QVERIFY(
            QRegularExpression(QStringLiteral("^a2kdf:2:65536:[0-9a-f]{64}$")).match(a).hasMatch());
        QVERIFY(a != cuDataFileHeader::PWVerifier(QStringLiteral("kennwort"), sSalt));
        QVERIFY(a != cuDataFileHeader::PWVerifier(QStringLiteral("Kennwort"),
                                                 QStringLiteral("0123456788")));
        // The longest password the dialog accepts still fits the two digits.
        QCOMPARE(cuDataFileHeader::PWVerifier(QString(99, QChar(0x20AC)), sSalt).size(), 78);
    }

    void beforeAnyHeaderTheRecordIsNul()
    {
        pDataFileParser doc;
        QCOMPARE(doc.HeaderText(), QString(1224, QChar(0)));
        QCOMPARE(doc.PW(), QString());
        QVERIFY(!doc.DataFile());
    }

    // Setting a password without a header record creates a real header first.
    void newHeaderLayout()
    {
        pDataFileParser doc;
        doc.SetPW(QStringLiteral("Kennwort"));
        const QString h = doc.HeaderText();
        QCOMPARE(h.size(), 1224);
        const QString sRule(64, QLatin1Char('#'));
        QCOMPARE(FieldOf(h, Banner),
                 sRule + "\r\n" +
                     QStringLiteral("# Diese Datei darf keinesfalls manuell geändert werden!") +
                     "        #\r\n" + sRule + "\r\n");
        QVERIFY(h.endsWith(QStringLiteral("\r\n")));
        const QByteArray fill = St().TextToAnsi(FieldOf(h, Fill1) + FieldOf(h, Fill2) +
                                                FieldOf(h, Salt) + FieldOf(h, Fill3).chopped(2));
        QCOMPARE(fill.size(), 213 + 180 + 10 + 227);
        for (const char c : fill)
            QVERIFY2(uchar(c) >= 33 && uchar(c) <= 157, qPrintable(QString::number(uchar(c))));

        const QString sVerifier =
            cuDataFileHeader::PWVerifier(QStringLiteral("Kennwort"), FieldOf(h, Salt));
        QCOMPARE(FieldOf(h, VerifierLength), QStringLiteral("78"));
        QCOMPARE(FieldOf(h, Verifier), sVerifier + QString(392 - 78, QLatin1Char(' ')));
        QCOMPARE(doc.PW(), QStringLiteral("Kennwort"));
        QCOMPARE(doc.HeaderVersion(), 2);
        const QByteArray bytes = St().TextToAnsi(h);
        QCOMPARE(bytes.mid(ChecksumAt, ChecksumLength), ExpectedChecksum(bytes));

        // Two new headers do not share their fill or salt.
        pDataFileParser other;
        other.SetPW(QStringLiteral("Kennwort"));
        QVERIFY(FieldOf(other.HeaderText(), Salt) != FieldOf(h, Salt));
        QVERIFY(FieldOf(other.HeaderText(), Fill1) != FieldOf(h, Fill1));
    }

    void passwordChangeRenewsOnlyTheVerifier()
    {
        pDataFileParser doc;
        doc.SetPW(QStringLiteral("erstes"));
        const QString a = doc.HeaderText();
        doc.SetPW(QStringLiteral("zweites"));
        const QString b = doc.HeaderText();
        for (Field f : {Banner, Fill1, Fill2, Salt})
            QCOMPARE(FieldOf(b, f), FieldOf(a, f));
        QCOMPARE(Fill3WithoutChecksum(b), Fill3WithoutChecksum(a));
        // The checksum follows the new verifier.
        QCOMPARE(St().TextToAnsi(b).mid(ChecksumAt, ChecksumLength),
                 ExpectedChecksum(St().TextToAnsi(b)));
        QVERIFY(FieldOf(b, Verifier) != FieldOf(a, Verifier));
        QCOMPARE(FieldOf(b, Verifier).trimmed(),
                 cuDataFileHeader::PWVerifier(QStringLiteral("zweites"), FieldOf(a, Salt)));
        QCOMPARE(doc.PW(), QStringLiteral("zweites"));
    }

    // Any header (every byte value, an empty verifier) is read unchanged, and
    // its salt and verifier reach the password dialog. Saved, it becomes one
    // of version 2: verifier and checksum new, every other byte kept.
    void foreignHeaderIsKeptByteForByte()
    {
        QByteArray header(1224, '\0');
        for (int i = 0; i < 1224; ++i)
            header[i] = char(i % 256);
        header[0] = '#';
        header[411] = '0';
        header[412] = '0';
        const QString sPath = m_dir.filePath(QStringLiteral("fremd.qbx"));
        QVERIFY(WriteBytes(sPath,
                           header + St().KeyedTransform("[Fremd]\r\nText", QStringLiteral("pw"))));

        pDataFileParser doc;
        ScriptPassword(QStringLiteral("pw"));
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
        const auto calls = qbxtest::Modal().CallsOf(QStringLiteral("frmPassword"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].vData.value(QStringLiteral("sPW")).toString(), QString());
        QCOMPARE(St().TextToAnsi(calls[0].vData.value(QStringLiteral("sSalt")).toString()),
                 header.mid(985, 10));
        QCOMPARE(St().TextToAnsi(doc.HeaderText()), header);

        doc.SaveFile(false);
        const QByteArray saved = ReadBytes(sPath).left(1224);
        const QString sSaved = St().AnsiToText(saved);
        const QString sRead = St().AnsiToText(header);
        for (Field f : {Banner, Salt})
            QCOMPARE(FieldOf(sSaved, f), FieldOf(sRead, f));
        // The fill fields begin with the new version's identity.
        QVERIFY(FieldOf(sSaved, Fill2).startsWith(QStringLiteral("qbxid:")));
        QCOMPARE(FieldOf(sSaved, Fill2).mid(IdentityLength),
                 FieldOf(sRead, Fill2).mid(IdentityLength));
        QVERIFY(FieldOf(sSaved, Fill1).startsWith(QStringLiteral("qbxan:")));
        QCOMPARE(FieldOf(sSaved, Fill1).mid(AncestorsLength),
                 FieldOf(sRead, Fill1).mid(AncestorsLength));
        QCOMPARE(Fill3WithoutChecksum(sSaved), Fill3WithoutChecksum(sRead));
        QCOMPARE(FieldOf(sSaved, Verifier).trimmed(),
                 cuDataFileHeader::PWVerifier(QStringLiteral("pw"), FieldOf(sRead, Salt)));
        QCOMPARE(saved.mid(ChecksumAt, ChecksumLength), ExpectedChecksum(saved));
        ScriptPassword(QStringLiteral("pw"));
        QVERIFY(doc.OpenFile(sPath, fNew));
        QCOMPARE(EntriesOf(doc).value(0).first, QStringLiteral("Fremd"));
    }

    // What a file is made of, from the data store (quillbox-cli info shows
    // it): header and body sizes, the body's and the verifier's derivation.
    void layoutDescribesTheFile()
    {
        const QString sPath = m_dir.filePath(QStringLiteral("aufbau.qbx"));
        pDataFileParser doc;
        QCOMPARE(doc.Layout().fKnown, false);
        ScriptPassword(QStringLiteral("pw"));
        bool fNew = false;
        QVERIFY(doc.OpenFile(sPath, fNew));
        const qint64 lSize = QFileInfo(sPath).size();
        for (int i = 0; i < 2; ++i) {
            const pDataFileParser::FileLayout& layout = doc.Layout();
            QVERIFY(layout.fKnown && layout.fHeader);
            QCOMPARE(layout.lFileSize, lSize);
            QCOMPARE(layout.lHeaderSize, 1224);
            QCOMPARE(layout.lBodySize, lSize - 1224);
            QVERIFY(layout.envelope.fValid && layout.envelope.fBound);
            QCOMPARE(layout.envelope.lPasses, 2u);
            QCOMPARE(layout.envelope.lMemKiB, 65536u);
            QVERIFY(layout.fVerifier && layout.fVerifierArgon2id);
            QCOMPARE(layout.lHeaderVersion, 2);
            QVERIFY(layout.envelope.fMasterKey);
            QCOMPARE(layout.lVerifierPasses, 2u);
            QCOMPARE(layout.lVerifierMemKiB, 65536u);
            // The same after an open of the written file.
            ScriptPassword(QStringLiteral("pw"));
            QVERIFY(doc.OpenFile(sPath, fNew));
        }

        const QString sPlain = m_dir.filePath(QStringLiteral("klartext.qbx"));
        QVERIFY(WriteBytes(sPlain, "[A]\r\n1"));
        QVERIFY(doc.OpenFile(sPlain, fNew));
        QVERIFY(doc.Layout().fKnown && !doc.Layout().fHeader);
        QCOMPARE(doc.Layout().lFileSize, 6);
        QCOMPARE(doc.Layout().lBodySize, 0);
        QVERIFY(!doc.Layout().envelope.fEnvelope);
    }

    // Both header versions open. Version 1 needs a derivation of its own for
    // the body after the dialog has checked the password; version 2 opens the
    // body with the master key of that check. The save writes version 2.
    void headerVersions_data()
    {
        QTest::addColumn<int>("lVersion");
        QTest::addColumn<quint64>("nBodyDerivations");
        QTest::newRow("version 1 (earlier builds)") << 1 << quint64(1);
        QTest::newRow("version 2") << 2 << quint64(0);
    }
    void headerVersions()
    {
        QFETCH(int, lVersion);
        QFETCH(quint64, nBodyDerivations);
        const QString sPath = m_dir.filePath(QStringLiteral("fassung%1.qbx").arg(lVersion));
        const QString sPW = QStringLiteral("Kennwort-ä");
        if (lVersion == 1) {
            QVERIFY(WriteBytes(sPath, VersionOneFile(sPW, "[Alt]\r\nText ä")));
        } else {
            pDataFileParser maker;
            ScriptPassword(sPW);
            bool fNew = false;
            QVERIFY(maker.OpenFile(sPath, fNew));
        }

        // The open as the program makes it: the dialog checks the verifier,
        // then the body is opened.
        // The derivations of the open after the check, or 1000 when the
        // check failed.
        auto open = [&](pDataFileParser& doc) -> quint64 {
            const QString sHeader = St().AnsiToText(ReadBytes(sPath).left(1224));
            const QString sStored =
                FieldOf(sHeader, Verifier).left(FieldOf(sHeader, VerifierLength).toInt());
            St().ClearKeyCache();
            if (cuDataFileHeader::PWVerifier(sPW, FieldOf(sHeader, Salt), sStored) != sStored)
                return 1000;
            const quint64 nBefore = St().KeyDerivations();
            ScriptPassword(sPW);
            bool fNew = false;
            const bool fOpened = doc.OpenFile(sPath, fNew);
            return fOpened ? St().KeyDerivations() - nBefore : quint64(999);
        };
        pDataFileParser doc;
        QCOMPARE(open(doc), nBodyDerivations);
        QCOMPARE(doc.HeaderVersion(), lVersion);
        QCOMPARE(doc.Layout().lHeaderVersion, lVersion);
        QCOMPARE(doc.Layout().envelope.fMasterKey, lVersion == 2);

        doc.SaveFile(true);
        const QByteArray saved = ReadBytes(sPath);
        QCOMPARE(saved.mid(411, 2), QByteArray("78"));
        QVERIFY(saved.mid(593, 78).startsWith("a2kdf:2:65536:"));
        QCOMPARE(saved.mid(ChecksumAt, ChecksumLength), ExpectedChecksum(saved.left(1224)));
        QCOMPARE(St().DescribeKeyedEnvelope(saved.mid(1224)).lAlgorithm, 3);
        // The ".bak" is the file as it was.
        QCOMPARE(ReadBytes(m_dir.filePath(QStringLiteral("fassung%1.bak").arg(lVersion)))
                     .mid(593, 5),
                 lVersion == 1 ? QByteArray("a2id:") : QByteArray("a2kdf"));

        pDataFileParser again;
        QCOMPARE(open(again), quint64(0));
        QCOMPARE(again.HeaderVersion(), 2);
        QCOMPARE(EntriesOf(again), EntriesOf(doc));
        QCOMPARE(again.PW(), sPW);
    }

    // A changed byte in the header of version 2 is refused as a damaged
    // header before a password is asked for, never as a wrong password; a
    // wrong password is still one.
    void damagedHeaderIsNotAWrongPassword_data()
    {
        QTest::addColumn<int>("iByte");
        QTest::addColumn<QString>("sPassword");
        QTest::addColumn<QString>("sExpected");
        const QString sDamaged = QStringLiteral("Dateikopf wurde verändert");
        const QString sWrong = QStringLiteral("Prüfen Sie das Kennwort");
        QTest::newRow("salt") << 987 << "richtig" << sDamaged;
        QTest::newRow("verifier digit") << 640 << "richtig" << sDamaged;
        QTest::newRow("verifier kind") << 594 << "richtig" << sDamaged;
        QTest::newRow("verifier length") << 412 << "richtig" << sDamaged;
        QTest::newRow("fill") << 300 << "richtig" << sDamaged;
        QTest::newRow("banner") << 70 << "richtig" << sDamaged;
        QTest::newRow("checksum") << 1200 << "richtig" << sDamaged;
        QTest::newRow("last fill byte") << 1221 << "richtig" << sDamaged;
        QTest::newRow("nothing, wrong password") << -1 << "falsch" << sWrong;
    }
    void damagedHeaderIsNotAWrongPassword()
    {
        QFETCH(int, iByte);
        QFETCH(QString, sPassword);
        QFETCH(QString, sExpected);
        const QString sPath = m_dir.filePath(QStringLiteral("gekippt.qbx"));
        QFile::remove(sPath);
        {
            pDataFileParser maker;
            ScriptPassword(QStringLiteral("richtig"));
            bool fNew = false;
            QVERIFY(maker.OpenFile(sPath, fNew));
        }
        QByteArray content = ReadBytes(sPath);
        if (iByte >= 0)
            content[iByte] = char(content[iByte] ^ 0x01);
        QVERIFY(WriteBytes(sPath, content));

        qbxtest::Modal().Reset();
        pDataFileParser doc;
        ScriptPassword(sPassword);
        bool fNew = false;
        const auto e = ErrorOf([&] { doc.OpenFile(sPath, fNew); });
        QVERIFY(e);
        QVERIFY2(e->Description().contains(sExpected), qPrintable(e->Description()));
        // A damaged header asks for no password.
        QCOMPARE(qbxtest::Modal().CallsOf(QStringLiteral("frmPassword")).size(),
                 iByte >= 0 ? 0 : 1);
        QVERIFY(!doc.DataFile());
    }

    // A data file shorter than the header: the missing characters are spaces,
    // and the empty body cannot be deciphered. No password is asked for a file
    // that cannot open with any; the message says why.
    void shortFileHeaderIsFilledWithSpaces()
    {
        QByteArray header = "#";
        header += QByteArray(410, 'x') + "00";
        const QString sPath = m_dir.filePath(QStringLiteral("kurz.qbx"));
        QVERIFY(WriteBytes(sPath, header));
        pDataFileParser doc;
        ScriptPassword(QStringLiteral("pw"));
        bool fNew = false;
        const auto e = ErrorOf([&] { doc.OpenFile(sPath, fNew); });
        QVERIFY(e);
        QCOMPARE(e->Number(), 1163);
        QVERIFY2(e->Description().contains(QStringLiteral("fehlt der verschlüsselte Inhalt")),
                 qPrintable(e->Description()));
        QCOMPARE(PendingForms(QStringLiteral("frmPassword")), 1);
        QVERIFY(qbxtest::Modal().CallsOf(QStringLiteral("frmPassword")).isEmpty());
    }
};

QBX_TEST_MAIN(TestHeader)
#include "tst_header.moc"
