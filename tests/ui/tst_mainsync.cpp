// The main window and a data file that another machine changes while it is
// open (a sync tool writes a copy and renames it over the file): reloaded
// quietly when nothing changed here, merged by entry when the window's
// changes are saved, another password there asked for; "Zusammenführen ..."
// and the conflict copies that sync tools leave beside the file.
#include "MainWindowFixture.h"

#include "cuFilterEdit.h"
#include "cuVersionStore.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <cstdio>

using namespace uitest;

class TestMainSync : public QObject
{
    Q_OBJECT

    cuWindowFixture f;

    static QString Conflict(const QString& sSubject)
    {
        return sSubject + QStringLiteral(" (Konflikt %1)")
                              .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    // The other machine: a copy of the data file changed there and put in
    // place here by a rename, as a sync tool does.
    void ChangeOnOtherMachine(const std::function<void(pDataFileParser&)>& edit,
                              const QString& sPW = Password)
    {
        QDir(f.dir->path()).mkpath(QStringLiteral("anderer"));
        const QString sThere = f.Path(QStringLiteral("anderer/notizen.qbx"));
        QFile::remove(sThere);
        QVERIFY(QFile::copy(f.DataPath(), sThere));
        {
            pDataFileParser other;
            ScriptPassword(sPW);
            bool fNew = false;
            QVERIFY(other.OpenFile(sThere, fNew));
            edit(other);
            other.SaveFile(false);
        }
        // What the other machine was asked is not the window's.
        Modal().vCalls.clear();
        const QString sIncoming = f.Path(QStringLiteral(".notizen.qbx.syncthing-tmp"));
        QVERIFY(QFile::copy(sThere, sIncoming));
        QCOMPARE(std::rename(QFile::encodeName(sIncoming).constData(),
                             QFile::encodeName(f.DataPath()).constData()),
                 0);
    }

    static void Set(pDataFileParser& doc, const QString& sSubject, const QString& sValue)
    {
        cuDataFileSections& s = doc.DataFile()->Sections();
        if (!s.Exists(sSubject))
            s.Add(sSubject);
        s.Item(sSubject).SetValue(sValue);
    }

    // One change: "S=text" sets S, "+S=text" adds it, "-S" deletes it.
    static void Apply(pDataFileParser& doc, const QString& sChange)
    {
        if (sChange.startsWith(u'-'))
            doc.DataFile()->Sections().Remove(sChange.mid(1));
        else
            Set(doc, sChange.mid(sChange.startsWith(u'+') ? 1 : 0).section(u'=', 0, 0),
                sChange.section(u'=', 1));
    }

    QString Note() const
    {
        const auto* p = f.W().lblSync;
        return p && p->isVisible() ? p->text() : QString();
    }

    void Select(const QString& sSubject)
    {
        f.W().lstSections->SetListIndex(int(f.Lines().indexOf(sSubject)));
        QCOMPARE(f.Box(), frmMain::BoxText(f.Sections().Item(sSubject).Value()));
    }

private slots:
    void cleanup() { f.Release(); }

    // The line's colours are the palette's colours for a note, so that it
    // follows a dark theme as well as a light one.
    void noteTakesThePalettesColours_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(0xFF, 0xFF, 0xDC) << QColor(0x00, 0x00, 0x00);
        QTest::newRow("dark") << QColor(0x2A, 0x2A, 0x2E) << QColor(0xEE, 0xEE, 0xEE);
    }
    void noteTakesThePalettesColours()
    {
        QFETCH(QColor, base);
        QFETCH(QColor, text);
        f.OpenEnciphered({{"A", "alpha"}});
        QPalette pal = f.W().palette();
        pal.setColor(QPalette::ToolTipBase, base);
        pal.setColor(QPalette::ToolTipText, text);
        f.W().setPalette(pal);
        const QLabel* p = f.W().lblSync;
        QCOMPARE(p->palette().color(p->backgroundRole()), base);
        QCOMPARE(p->palette().color(p->foregroundRole()), text);
    }

    // Nothing changed here: the new version is shown by itself, the selected
    // entry stays selected, a line says what happened and goes away; the
    // window has nothing to save.
    void unchangedWindowReloadsQuietly()
    {
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}, {"C", "gamma"}});
        QVERIFY(f.ShowActive());
        Select(QStringLiteral("B"));
        ChangeOnOtherMachine([](pDataFileParser& d) {
            Set(d, "B", "beta dort");
            Set(d, "D", "neu dort");
        });
        QTRY_COMPARE(f.Lines(), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(f.Lines().at(f.Selected()), QStringLiteral("B"));
        QCOMPARE(f.Box(), QStringLiteral("beta dort"));
        QVERIFY(!f.W().Changed());
        QCOMPARE(f.W().windowTitle(), f.Caption(false));
        QVERIFY2(Note().contains(QStringLiteral("neu geladen")), qPrintable(Note()));
        QVERIFY(Modal().CallsOf(QStringLiteral("MessageBox")).isEmpty());
        QVERIFY(Modal().CallsOf(QStringLiteral("frmPassword")).isEmpty());

        // Typing goes on in the reloaded entry and is saved without a question.
        f.Type(QStringLiteral("!"));
        f.W().mFile_Save->trigger();
        QVERIFY(Modal().CallsOf(QStringLiteral("dlgReplacedFile")).isEmpty());
        QCOMPARE(ReadEntries(f.DataPath(), Password),
                 (Entries{{"A", "alpha"}, {"B", "beta dort!"}, {"C", "gamma"}, {"D", "neu dort"}}));
    }

    // The line about the file has a strip of its own: while it is shown it
    // covers no part of the list, the filter or the text box, and the window
    // keeps its size; the strip goes with the line.
    void noteCoversNothing()
    {
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}});
        QVERIFY(f.ShowActive());
        const QSize before = f.W().size();
        const QRect listBefore = f.W().lstSections->rect();
        QVERIFY(QFile::remove(f.DataPath()));
        QTRY_VERIFY(Note().contains(QStringLiteral("gelöscht oder verschoben")));
        QCoreApplication::processEvents();
        frmMain& w = f.W();
        const auto inWindow = [&w](const QWidget* p) {
            return QRect(p->mapTo(&w, QPoint(0, 0)), p->size());
        };
        const QRect note = inWindow(w.lblSync);
        QVERIFY(!note.isEmpty());
        for (const QWidget* p :
             {static_cast<const QWidget*>(w.lstSections), static_cast<const QWidget*>(w.Text1),
              static_cast<const QWidget*>(w.txtFilter)})
            QVERIFY2(!note.intersects(inWindow(p)), qPrintable(p->objectName()));
        QVERIFY(w.rect().contains(note));
        QCOMPARE(w.size(), before);
        // The list made room, and gets it back.
        QVERIFY(w.lstSections->height() < listBefore.height());
        // Its ten seconds are up at once.
        QTimer* pNoteTimer = nullptr;
        for (QTimer* pTimer : w.findChildren<QTimer*>())
            if (pTimer->isSingleShot() && pTimer->isActive() && pTimer->interval() == 10000)
                pNoteTimer = pTimer;
        QVERIFY(pNoteTimer);
        pNoteTimer->start(0);
        QTRY_VERIFY(!w.lblSync->isVisible());
        QTRY_COMPARE(w.lstSections->rect(), listBefore);
    }

    // The file is deleted on disk with nothing unsaved: the window says so at
    // once, the notes count as unsaved, and "Speichern" writes them again.
    void removedFileIsAnnouncedAndSavedAgain()
    {
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}});
        QVERIFY(f.ShowActive());
        QVERIFY(!f.W().mFile_Save->isEnabled());
        QVERIFY(QFile::remove(f.DataPath()));
        QTRY_VERIFY(Note().contains(QStringLiteral("gelöscht oder verschoben")));
        QVERIFY(f.W().Changed());
        QVERIFY(f.W().mFile_Save->isEnabled());
        QCOMPARE(f.W().windowTitle(), f.Caption(true));
        f.W().mFile_Save->trigger();
        QCOMPARE(ReadEntries(f.DataPath(), Password), (Entries{{"A", "alpha"}, {"B", "beta"}}));
        QVERIFY(!f.W().Changed());
    }

    // Replaced while the window was locked: the unlock reloads it (nothing
    // unsaved) as an open window would have.
    void replacedWhileLockedIsReloadedAtUnlock()
    {
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}});
        QVERIFY(f.ShowActive());
        QVERIFY(f.W().Lock());
        ChangeOnOtherMachine([](pDataFileParser& d) { Set(d, "B", "beta dort"); });
        // Longer than the watch's quiet time: nothing is taken in while locked.
        QTest::qWait(800);
        QVERIFY(f.W().Locked());
        QVERIFY(f.W().Unlock(Password));
        QTRY_VERIFY(Note().contains(QStringLiteral("neu geladen")));
        QCOMPARE(f.Sections().Item(QStringLiteral("B")).Value(), QStringLiteral("beta dort"));
        QVERIFY(!f.W().Changed());
    }

    // Changes here: nothing is taken from under the user's hands; a line
    // says that the save will merge. The save's question then merges by
    // default, lists the conflicts and saves both sides.
    void changedWindowMergesOnSave()
    {
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}, {"C", "gamma"}});
        QVERIFY(f.ShowActive());
        Select(QStringLiteral("A"));
        f.Type(QStringLiteral(" hier"));
        ChangeOnOtherMachine([](pDataFileParser& d) {
            Set(d, "A", "alpha dort");
            Set(d, "B", "beta dort");
            d.DataFile()->Sections().Remove(QStringLiteral("C"));
        });
        QTRY_VERIFY(Note().contains(QStringLiteral("zusammengeführt")));
        QCOMPARE(f.Box(), QStringLiteral("alpha hier"));
        QCOMPARE(f.Lines(), (QStringList{"A", "B", "C"}));

        Modal().ScriptForm(QStringLiteral("dlgReplacedFile"), [](QVariantMap& v) {
            v[QStringLiteral("eAnswer")] = QStringLiteral("merge");
            return 1;
        });
        f.W().mFile_Save->trigger();
        const QString sConflict = Conflict(QStringLiteral("A"));
        const Entries vWant = {{"A", "alpha hier"}, {"B", "beta dort"}, {sConflict, "alpha dort"}};
        QCOMPARE(ReadEntries(f.DataPath(), Password), vWant);
        QCOMPARE(f.Lines(), (QStringList{"A", sConflict, "B"}));
        QCOMPARE(f.Lines().at(f.Selected()), QStringLiteral("A"));
        QVERIFY(!f.W().Changed());
        const QStringList vMessages = f.Messages();
        QCOMPARE(vMessages.size(), 1);
        QVERIFY2(vMessages.first().contains(sConflict), qPrintable(vMessages.first()));
        QVERIFY2(!Note().contains(QStringLiteral("Beim Speichern")), qPrintable(Note()));
    }

    // The other machine changed the password: before the reload it is asked
    // for, with a line that says why; cancelling leaves everything (and is
    // not asked again for the same version); the new password then holds.
    void otherPasswordIsAskedFor()
    {
        f.OpenEnciphered({{"A", "alpha"}});
        QVERIFY(f.ShowActive());
        ChangeOnOtherMachine([](pDataFileParser& d) {
            Set(d, "A", "alpha dort");
            d.SetPW(QStringLiteral("Neu-2"));
        });
        ScriptCancel();
        QTRY_COMPARE(Modal().CallsOf(QStringLiteral("frmPassword")).size(), 1);
        QVERIFY(Modal()
                    .CallsOf(QStringLiteral("frmPassword"))
                    .first()
                    .vData.value(QStringLiteral("sReason"))
                    .toString()
                    .contains(QStringLiteral("anderen Kennwort")));
        QCOMPARE(f.Box(), QStringLiteral("alpha"));
        QVERIFY(!f.W().Changed());
        QTest::qWait(600);
        QCOMPARE(Modal().CallsOf(QStringLiteral("frmPassword")).size(), 1);

        // A new version comes: asked again, and this time answered.
        ChangeOnOtherMachine([](pDataFileParser& d) { Set(d, "B", "beta dort"); },
                             QStringLiteral("Neu-2"));
        ScriptPassword(QStringLiteral("Neu-2"));
        QTRY_COMPARE(f.Lines(), (QStringList{"A", "B"}));
        QCOMPARE(f.Box(), QStringLiteral("alpha dort"));
        f.Type(QStringLiteral("!"));
        f.W().mFile_Save->trigger();
        QCOMPARE(ReadEntries(f.DataPath(), QStringLiteral("Neu-2")),
                 (Entries{{"A", "alpha dort!"}, {"B", "beta dort"}}));
    }

    // "Datei > Zusammenführen ...": another data file's entries, its own
    // password asked for; the data count as changed, conflicts listed.
    void mergeAnotherDataFile()
    {
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}});
        const QString sOther = f.Path(QStringLiteral("laptop.qbx"));
        {
            pDataFileParser other;
            ScriptPassword(QStringLiteral("Laptop-3"));
            bool fNew = false;
            QVERIFY(other.OpenFile(sOther, fNew));
            other.DataFile()->Sections().Clear();
            Set(other, "B", "beta laptop");
            Set(other, "E", "epsilon");
            other.SaveFile(false);
        }
        const QByteArray otherBefore = ReadBytes(sOther);
        QVERIFY(f.W().mFile->actions().contains(f.W().mFile_Merge));
        QCOMPARE(f.W().mFile_Merge->text(), QStringLiteral("&Zusammenführen ..."));
        Modal().vFileAnswers.enqueue(sOther);
        ScriptPassword(QStringLiteral("Laptop-3"));
        f.W().mFile_Merge->trigger();
        const QString sConflict = Conflict(QStringLiteral("B"));
        QCOMPARE(f.Lines(), (QStringList{"A", "B", sConflict, "E"}));
        QVERIFY(f.W().Changed());
        QCOMPARE(f.W().windowTitle(), f.Caption(true));
        QCOMPARE(ReadBytes(sOther), otherBefore);
        QCOMPARE(f.Messages().size(), 1);
        QVERIFY(f.Messages().first().contains(sConflict));
        // E came in, and the conflict entry with the other B.
        QVERIFY(f.Messages().first().contains(QStringLiteral("wurden 2 Einträge übernommen")));
    }

    // A sync tool leaves a conflict copy while the window is open: it is
    // folded in then, not only at the next start, without a question when
    // it brings no conflict, and a line says what came in.
    void conflictCopyWhileOpenIsFolded()
    {
        f.OpenEnciphered({{"A", "alpha"}, {"B", "beta"}});
        QVERIFY(f.ShowActive());
        const QString sCopy =
            f.Path(QStringLiteral("notizen.sync-conflict-20270104-101010-ABCDEF.qbx"));
        {
            QVERIFY(QFile::copy(f.DataPath(), sCopy));
            pDataFileParser other;
            ScriptPassword(Password);
            bool fNew = false;
            QVERIFY(other.OpenFile(sCopy, fNew));
            Set(other, "C", "gamma dort");
            other.SaveFile(false);
        }
        Modal().Reset();
        QTRY_VERIFY(f.Lines().contains(QStringLiteral("C")));
        QVERIFY(Modal().CallsOf(QStringLiteral("MessageBox")).isEmpty());
        QVERIFY2(Note().contains(sCopy), qPrintable(Note()));
        QVERIFY2(Note().contains(QStringLiteral("1 neuer Eintrag")), qPrintable(Note()));
        QVERIFY(f.W().Changed());
        QVERIFY(QFileInfo::exists(sCopy));
    }

    // A conflict copy beside the data file when the window opens is folded in
    // once, and the copy stays.
    void conflictCopyAtTheStartIsFolded()
    {
        // Made before the window's first turn of the event loop, as if it
        // had been there at the start.
        f.OpenEnciphered({{"A", "alpha"}});
        const QString sCopy = f.Path(QStringLiteral("notizen.sync-conflict-20261214-1-ABC.qbx"));
        QVERIFY(QFile::copy(f.DataPath(), sCopy));
        {
            pDataFileParser copy;
            ScriptPassword(Password);
            bool fNew = false;
            QVERIFY(copy.OpenFile(sCopy, fNew));
            Set(copy, "K", "aus der Kopie");
            copy.SaveFile(false);
        }
        Modal().vCalls.clear();
        QTRY_COMPARE(f.Lines(), (QStringList{"A", "K"}));
        QVERIFY(f.W().Changed());
        QVERIFY(Modal().CallsOf(QStringLiteral("MessageBox")).isEmpty());
        // (The window is not shown yet: the line waits in its label.)
        const QString sLine = f.W().lblSync->text();
        QVERIFY2(sLine.contains(QStringLiteral("Konfliktkopie")), qPrintable(sLine));
        QVERIFY(QFile::exists(sCopy));
        // Folded once: K taken away here is not brought back in this run.
        f.Sections().Remove(QStringLiteral("K"));
        f.W().activateWindow();
        QTest::qWait(100);
        QVERIFY(!f.Sections().Exists(QStringLiteral("K")));
    }

    // Both sides changed the same version of the file: this side's change is
    // in the file (saved elsewhere and brought by the sync tool), the other
    // side's in a conflict copy that appears while the window is open. It is
    // folded three-way against the version both started from (kept in the
    // store of recent versions): each change lands in its own entry, a
    // question only where one entry was changed differently on both sides.
    // Without the common version the fold is two-way and says so.
    void conflictCopyIsFoldedThreeWay_data()
    {
        QTest::addColumn<QString>("sOurs");
        QTest::addColumn<QString>("sTheirs");
        QTest::addColumn<bool>("fStore");
        QTest::addColumn<int>("lAnswer");       // 0: no question expected
        QTest::addColumn<QStringList>("vWant"); // changes to A, B, C: "S=text", "-S"
        const QString sConflict = Conflict(QStringLiteral("A")) + QStringLiteral("=dort");
        const int lNone = 0;
        QTest::newRow("edits of different notes")
            << "A=hier"
            << "B=dort" << true << lNone << QStringList{"A=hier", "B=dort"};
        QTest::newRow("one note edited differently, yes")
            << "A=hier"
            << "A=dort" << true << int(tmfw::IdYes) << QStringList{"A=hier", sConflict};
        QTest::newRow("one note edited differently, no")
            << "A=hier"
            << "A=dort" << true << int(tmfw::IdNo) << QStringList{"A=hier"};
        QTest::newRow("deleted here, edited there")
            << "-B"
            << "B=dort" << true << lNone << QStringList{"B=dort"};
        QTest::newRow("edited here, deleted there")
            << "B=hier"
            << "-B" << true << lNone << QStringList{"B=hier"};
        QTest::newRow("deleted there only") << "A=hier"
                                            << "-C" << true << lNone << QStringList{"A=hier", "-C"};
        QTest::newRow("adds on both sides")
            << "+D=hier neu"
            << "+E=dort neu" << true << lNone << QStringList{"D=hier neu", "E=dort neu"};
        QTest::newRow("no common version")
            << "A=hier"
            << "-C" << false << int(tmfw::IdYes)
            << QStringList{"A=hier", Conflict(QStringLiteral("A")) + QStringLiteral("=alpha")};
    }
    void conflictCopyIsFoldedThreeWay()
    {
        QFETCH(QString, sOurs);
        QFETCH(QString, sTheirs);
        QFETCH(bool, fStore);
        QFETCH(int, lAnswer);
        QFETCH(QStringList, vWant);
        const Entries vStart = {{"A", "alpha"}, {"B", "beta"}, {"C", "gamma"}};
        f.OpenEnciphered(vStart);
        QVERIFY(f.ShowActive());
        // The other machine's copy of the version both start from.
        QVERIFY(QDir(f.dir->path()).mkpath(QStringLiteral("zweiter")));
        const QString sSecond = f.Path(QStringLiteral("zweiter/notizen.qbx"));
        QVERIFY(QFile::copy(f.DataPath(), sSecond));
        // This side's change, saved and brought in by the sync tool: the
        // window shows it.
        ChangeOnOtherMachine([&sOurs](pDataFileParser& d) { Apply(d, sOurs); });
        QTRY_VERIFY(Note().contains(QStringLiteral("neu geladen")));
        {
            pDataFileParser other;
            ScriptPassword(Password);
            bool fNew = false;
            QVERIFY(other.OpenFile(sSecond, fNew));
            Apply(other, sTheirs);
            other.SaveFile(false);
        }
        if (!fStore)
            QVERIFY(QDir(cuVersionStore::Folder()).removeRecursively());
        Modal().Reset();
        if (lAnswer != 0)
            Modal().vMessageAnswers.enqueue(lAnswer);
        const QString sCopy =
            f.Path(QStringLiteral("notizen.sync-conflict-20270104-101010-ABCDEF.qbx"));
        const QString sIncoming = f.Path(QStringLiteral(".notizen.sync-conflict.tmp"));
        QVERIFY(QFile::copy(sSecond, sIncoming));
        QCOMPARE(std::rename(QFile::encodeName(sIncoming).constData(),
                             QFile::encodeName(sCopy).constData()),
                 0);
        QTRY_VERIFY(Note().contains(sCopy) ||
                    !Modal().CallsOf(QStringLiteral("MessageBox")).isEmpty());

        const QStringList vAsked = f.Messages();
        QCOMPARE(vAsked.size(), lAnswer != 0 ? 1 : 0);
        if (lAnswer != 0) {
            QVERIFY2(vAsked.first().contains(Conflict(QStringLiteral("A"))),
                     qPrintable(vAsked.first()));
            QCOMPARE(vAsked.first().contains(QStringLiteral("gemeinsame frühere Fassung")),
                     !fStore);
        }
        QMap<QString, QString> want;
        for (const auto& [sSubject, sText] : vStart)
            want.insert(sSubject, sText);
        for (const QString& sChange : vWant) {
            if (sChange.startsWith(u'-'))
                want.remove(sChange.mid(1));
            else
                want.insert(sChange.section(u'=', 0, 0), sChange.section(u'=', 1));
        }
        QMap<QString, QString> have;
        for (const cuDataFileSection& e : f.Sections())
            have.insert(e.Name(), e.Value());
        QCOMPARE(have, want);
        QCOMPARE(f.Lines().size(), want.size());
        QVERIFY(QFileInfo::exists(sCopy));
    }
};

QBX_TEST_MAIN(TestMainSync)
#include "tst_mainsync.moc"
