// How long the start-up takes from the application object's Init to an open
// data file of 1,000, 20,000 and 100,000 entries, against the document's own
// open of the same file: the locator (command line), the password dialog
// answered as the real one does (checking the verifier), the document's open
// with the reader's event hook the program installs. Prints medians of three
// runs.
//
//   bm_startup [entries ...]
#include "ScriptedModal.h"
#include "TestEnv.h"

#include "cuAppEx.h"
#include "cuDataFile.h"
#include "mConst.h"
#include "mFwModal.h"
#include "mGlobal.h"
#include "muFwHlp.h"
#include "pApp.h"
#include "pDataFileParser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString Password = QStringLiteral("Benchmark-Kennwort");

QString EntryText(int i)
{
    QString s;
    for (int l = 0; l < 7; ++l)
        s += QStringLiteral("Zeile %1 der Notiz %2 mit Umlauten äöü und € sowie etwas Text\r\n")
                 .arg(l)
                 .arg(i);
    return s;
}

double g_dVerifierMs = 0;

// The password dialog as the program runs it: the typed password is checked
// against the stored verifier before the dialog closes.
std::function<int(QVariantMap&)> CheckingPasswordDialog()
{
    return [](QVariantMap& v) {
        QElapsedTimer t;
        t.start();
        const QString sStored = v.value(QStringLiteral("sPW")).toString();
        if (!sStored.isEmpty() &&
            cuDataFileHeader::PWVerifier(Password, v.value(QStringLiteral("sSalt")).toString()) !=
                sStored)
            std::fprintf(stderr, "verifier mismatch\n");
        g_dVerifierMs = t.nsecsElapsed() / 1e6;
        v.insert(QStringLiteral("chkCancel"), false);
        v.insert(QStringLiteral("txtPW"), Password);
        return 1;
    };
}

void MakeDataFile(const QString& sPath, int nEntries)
{
    qbxtest::Modal().ScriptForm(QStringLiteral("frmPassword"), CheckingPasswordDialog());
    pDataFileParser doc;
    bool fNew = false;
    doc.OpenFile(sPath, fNew);
    cuDataFileSections& sections = doc.DataFile()->Sections();
    for (int i = 1; i < nEntries; ++i)
        sections.Add(QStringLiteral("Eintrag %1").arg(i, 6, 10, QLatin1Char('0')))
            .SetValue(EntryText(i));
    doc.SaveFile(false);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qbxtest::IsolateEnvironment();
    QApplication app(argc, argv);
    qbxtest::StartFramework();
    auto pAppEx = std::make_unique<cuAppEx>();
    pAppEx->Init(qbx::RegAppKey, qbx::FormPosSubKey, qbx::RecentSubKey);
    SetAppEx(std::move(pAppEx));
    cuDataFile::SetDoEvents(&KeepWindowsPainted);
    tmfw::IStringTools& st = fwApp()->Library().StringTools();

    std::vector<int> vSizes;
    for (int i = 1; i < argc; ++i)
        vSizes.push_back(QString::fromLocal8Bit(argv[i]).toInt());
    if (vSizes.empty())
        vSizes = {1000, 20000, 100000};

    // Every start derives its keys afresh (the document forgets them when it
    // is released). "open" is the document's own open of the same file with
    // the same dialog and no event hook, in the same run: what the start-up
    // adds is the difference.
    std::printf("%9s %9s %6s %8s %9s %12s\n", "entries", "Init ms", "KDFs", "KDF ms", "open ms",
                "start-up ms");
    QTemporaryDir dir;
    QElapsedTimer t;
    for (int nEntries : vSizes) {
        const QString sFile = dir.filePath(QStringLiteral("bm-%1.qbx").arg(nEntries));
        MakeDataFile(sFile, nEntries);
        std::vector<double> vInit;
        std::vector<double> vKdf;
        std::vector<double> vOpen;
        std::vector<double> vExtra;
        quint64 nKdf = 0;
        for (int r = 0; r < 3; ++r) {
            double dOpen = 0;
            {
                qbxtest::Modal().ScriptForm(QStringLiteral("frmPassword"),
                                            CheckingPasswordDialog());
                cuDataFile::SetDoEvents(nullptr);
                pDataFileParser doc;
                bool fCreate = false;
                t.start();
                doc.OpenFile(sFile, fCreate);
                dOpen = t.nsecsElapsed() / 1e6;
                cuDataFile::SetDoEvents(&KeepWindowsPainted);
            }
            qbxtest::Modal().ScriptForm(QStringLiteral("frmPassword"), CheckingPasswordDialog());
            const quint64 nBefore = st.KeyDerivations();
            auto pApplication = std::make_unique<pApp>();
            pApplication->SetCommandLine({sFile});
            bool fCreate = false;
            t.start();
            const bool fOk = pApplication->Init(fCreate);
            const double dInit = t.nsecsElapsed() / 1e6;
            if (!fOk || pApplication->DataFile()->Sections().Count() != nEntries)
                std::fprintf(stderr, "open failed at %d entries\n", nEntries);
            // The dialog's verifier check is one more derivation.
            nKdf = st.KeyDerivations() - nBefore + 1;
            vInit.push_back(dInit);
            vKdf.push_back(g_dVerifierMs);
            vOpen.push_back(dOpen);
            vExtra.push_back(dInit - dOpen);
        }
        std::printf("%9d %9.0f %6llu %8.0f %9.0f %12.0f\n", nEntries, Median(vInit),
                    static_cast<unsigned long long>(nKdf), Median(vKdf), Median(vOpen),
                    Median(vExtra));
    }
    SetAppEx(nullptr);
    return 0;
}
