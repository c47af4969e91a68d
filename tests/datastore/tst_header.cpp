// The file header record and the password verifier: layout of a new header,
// what a password change renews, and that any header read from a file is
// written back byte for byte.
#include "DataStoreTestUtil.h"

#include "pDataFileParser.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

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
        QCOMPARE(pDataFileParser::PWVerifier(sPassword, sSalt), sVerifier);
    }

    void verifierTellsPasswordsApart()
    {
        const QString sSalt = QStringLiteral("0123456789");
        const QString a = pDataFileParser::PWVerifier(QStringLiteral("Kennwort"), sSalt);
        QVERIFY(
            QRegularExpression(QStringLiteral("^a2id:2:65536:[0-9a-f]{64}$")).match(a).hasMatch());
        QVERIFY(a != pDataFileParser::PWVerifier(QStringLiteral("kennwort"), sSalt));
        QVERIFY(a != pDataFileParser::PWVerifier(QStringLiteral("Kennwort"),
                                                 QStringLiteral("0123456788")));
        // The longest password the dialog accepts still fits the two digits.
        QCOMPARE(pDataFileParser::PWVerifier(QString(99, QChar(0x20AC)), sSalt).size(), 77);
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
            pDataFileParser::PWVerifier(QStringLiteral("Kennwort"), FieldOf(h, Salt));
        QCOMPARE(FieldOf(h, VerifierLength), QStringLiteral("77"));
        QCOMPARE(FieldOf(h, Verifier), sVerifier + QString(392 - 77, QLatin1Char(' ')));
        QCOMPARE(doc.PW(), QStringLiteral("Kennwort"));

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
        for (Field f : {Banner, Fill1, Fill2, Salt, Fill3})
            QCOMPARE(FieldOf(b, f), FieldOf(a, f));
        QVERIFY(FieldOf(b, Verifier) != FieldOf(a, Verifier));
        QCOMPARE(FieldOf(b, Verifier).trimmed(),
                 pDataFileParser::PWVerifier(QStringLiteral("zweites"), FieldOf(a, Salt)));
        QCOMPARE(doc.PW(), QStringLiteral("zweites"));
    }

    // Any header (every byte value, an empty verifier) is read and written
    // back unchanged, and its salt and verifier reach the password dialog.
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
        QCOMPARE(ReadBytes(sPath).left(1224), header);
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
