// Speed of the main window with many entries: filling the list (the subject
// lines sorted once, by collation keys), selecting a line (its text shown and
// painted), adding, renaming and deleting one entry (each one sorted insert or
// removal, never a re-sort); and an entry of 5 MB: shown, and written back
// unchanged and changed. Entries of about 500 characters in lines of about 70.
// The quick filter: words typed into it key by key (each key a real key event,
// the list filtered and painted), then taken back with Backspace, and a word
// pasted at once.
//
//   bm_mainwindow [--benchmark_filter=...]
#include "BenchText.h"
#include "cuAppEx.h"
#include "cuDataFile.h"
#include "cuFilterEdit.h"
#include "cuFwInit.h"
#include "cuQuickFilter.h"
#include "cuSectionList.h"
#include "frmMain.h"
#include "mConst.h"
#include "mFwModal.h"
#include "muFwHlp.h"
#include "pApp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QQueue>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include <time.h>
#include <unistd.h>

namespace {

constexpr int Sizes[] = {20000, 100000};
constexpr int LargeChars = 5 * 1024 * 1024;

// Answers the input box from a queue and every question with Yes; an error
// report means the command did not do what was measured.
class BenchModal final : public tmfw::IModalHandler
{
public:
    QQueue<QString> vInputs;
    int nErrors = 0;
    int MessageBox(const QString& sText, const QString&, int lStyle) override
    {
        if ((lStyle & 0x70) == tmfw::MbIconStop) {
            ++nErrors;
            std::fprintf(stderr, "error: %s\n", qPrintable(sText));
        }
        return (lStyle & 0x7) == tmfw::MbOk ? tmfw::IdOk : tmfw::IdYes;
    }
    QString InputBox(const QString&, const QString&, const QString&) override
    {
        return vInputs.isEmpty() ? QString() : vInputs.dequeue();
    }
    QString FileDialog(bool, const QString&, const QString&, const QString&, const QString&, int,
                       QWidget*) override
    {
        return {};
    }
    bool FontDialog(tmfw::FontChoice&) override { return false; }
    int ShowForm(const QString&, QVariantMap&) override { return tmfw::IdCancel; }
};

BenchModal& Modal()
{
    static BenchModal modal;
    return modal;
}

// A subject from a word list, so that the list holds umlauts and mixed case
// and the collation has real work.
QString Subject(QRandomGenerator& rng, int i)
{
    static const QStringList vFirst = {
        QStringLiteral("Ärger"),  QStringLiteral("bank"),    QStringLiteral("Öffnungszeiten"),
        QStringLiteral("Zugang"), QStringLiteral("straße"),  QStringLiteral("Übung"),
        QStringLiteral("Konto"),  QStringLiteral("termine"), QStringLiteral("Grüße"),
    };
    return vFirst[rng.bounded(int(vFirst.size()))] + QStringLiteral(" %1").arg(i);
}

// The window on a data file of n entries (a header-less file, opened as the
// program opens it), made once per size.
struct cuFixture
{
    int n = 0;
    QTemporaryDir dir;
    std::unique_ptr<frmMain> pWin;
};

std::unique_ptr<cuFixture>& TheFixture()
{
    static std::unique_ptr<cuFixture> p;
    return p;
}

cuFixture& FixtureOf(int n, bool fLarge = false)
{
    std::unique_ptr<cuFixture>& p = TheFixture();
    const int lKey = fLarge ? -1 : n;
    if (p && p->n == lKey)
        return *p;
    if (p)
        p->pWin.reset();
    SetApp(nullptr);
    p = std::make_unique<cuFixture>();
    p->n = lKey;
    QRandomGenerator rng(n);
    QString sText;
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            sText += QStringLiteral("\r\n\r\n");
        if (fLarge && i == 1)
            sText += QStringLiteral("[Großer Eintrag]\r\n") + BenchEntryText(rng, LargeChars);
        else
            sText += QLatin1Char('[') + Subject(rng, i) + QStringLiteral("]\r\n") +
                     BenchEntryText(rng, 500);
    }
    const QString sPath = p->dir.filePath(QStringLiteral("bench.qbx"));
    QFile f(sPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(sText.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(sPath));
    f.close();
    SetApp(std::make_unique<pApp>());
    if (!App()->OpenDataFile(sPath))
        qFatal("cannot open %s", qPrintable(sPath));
    p->pWin = std::make_unique<frmMain>();
    p->pWin->show();
    QCoreApplication::processEvents();
    return *p;
}

// Runs fn and returns its time including the painting it causes.
template <typename Fn> double Timed(Fn fn)
{
    QElapsedTimer timer;
    timer.start();
    fn();
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e9;
}

bool Failed(benchmark::State& state, bool fBad, const char* szWhat)
{
    if (!fBad && !Modal().nErrors)
        return false;
    state.SkipWithError(szWhat);
    return true;
}

void BM_FillList(benchmark::State& state)
{
    const int n = int(state.range(0));
    frmMain& w = *FixtureOf(n).pWin;
    for (auto _ : state) {
        state.SetIterationTime(Timed([&] { w.FillList(); }));
        if (Failed(state, w.lstSections->ListCount() != n, "list not filled"))
            break;
    }
}

void BM_Select(benchmark::State& state)
{
    const int n = int(state.range(0));
    frmMain& w = *FixtureOf(n).pWin;
    QRandomGenerator rng(7);
    for (auto _ : state) {
        const int i = int(rng.bounded(n));
        state.SetIterationTime(Timed([&] { w.lstSections->SetListIndex(i); }));
        if (Failed(state, w.lstSections->ListIndex() != i, "not selected"))
            break;
    }
}

// Each new entry is deleted again outside the measured time.
void BM_AddEntry(benchmark::State& state)
{
    const int n = int(state.range(0));
    frmMain& w = *FixtureOf(n).pWin;
    static int i = 0;
    for (auto _ : state) {
        const QString sName = QStringLiteral("Neuer Eintrag %1").arg(++i);
        Modal().vInputs.enqueue(sName);
        state.SetIterationTime(Timed([&] { w.mEdit_New->trigger(); }));
        if (Failed(state, w.lstSections->ListCount() != n + 1, "not added"))
            break;
        w.mEdit_DeleteSubject->trigger();
    }
}

void BM_RenameEntry(benchmark::State& state)
{
    const int n = int(state.range(0));
    frmMain& w = *FixtureOf(n).pWin;
    QRandomGenerator rng(11);
    // New names in every run: a name taken by an earlier run would be refused.
    static int i = 0;
    for (auto _ : state) {
        w.lstSections->SetListIndex(int(rng.bounded(n)));
        const QString sName = QStringLiteral("Umbenannt %1").arg(++i);
        Modal().vInputs.enqueue(sName);
        state.SetIterationTime(Timed([&] { w.mEdit_EditSubject->trigger(); }));
        if (Failed(state, w.lstSections->List(w.lstSections->ListIndex()) != sName, "not renamed"))
            break;
    }
}

// Each entry deleted is one added outside the measured time.
void BM_DeleteEntry(benchmark::State& state)
{
    const int n = int(state.range(0));
    frmMain& w = *FixtureOf(n).pWin;
    static int i = 0;
    for (auto _ : state) {
        Modal().vInputs.enqueue(QStringLiteral("Zu löschen %1").arg(++i));
        w.mEdit_New->trigger();
        state.SetIterationTime(Timed([&] { w.mEdit_DeleteSubject->trigger(); }));
        if (Failed(state, w.lstSections->ListCount() != n, "not deleted"))
            break;
    }
}

int LargeLine(frmMain& w)
{
    for (int i = 0; i < w.lstSections->ListCount(); ++i)
        if (w.lstSections->List(i) == QStringLiteral("Großer Eintrag"))
            return i;
    qFatal("no large entry");
}

// The entry of 5 MB in a small list: shown from another line.
void BM_LargeShow(benchmark::State& state)
{
    frmMain& w = *FixtureOf(20, true).pWin;
    const int lLarge = LargeLine(w);
    for (auto _ : state) {
        w.lstSections->SetListIndex(lLarge == 0 ? 1 : 0);
        QCoreApplication::processEvents();
        state.SetIterationTime(Timed([&] { w.lstSections->SetListIndex(lLarge); }));
        if (Failed(state, w.Text1->document()->characterCount() < LargeChars / 2, "not shown"))
            break;
    }
}

void BM_LargeWriteBack(benchmark::State& state)
{
    const bool fChanged = state.range(0);
    frmMain& w = *FixtureOf(20, true).pWin;
    w.lstSections->SetListIndex(LargeLine(w));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        if (fChanged) {
            w.Text1->moveCursor(QTextCursor::End);
            w.Text1->insertPlainText(QStringLiteral("x"));
        }
        state.SetIterationTime(Timed([&] { w.Text1_Validate(); }));
        if (Failed(state,
                   w.TextChanged() || w.CurrentSection().Value().size() < LargeChars ||
                       w.CurrentSection().Value().endsWith(QLatin1Char('x')) != fChanged,
                   "not written back"))
            break;
    }
    state.SetLabel(fChanged ? "changed" : "unchanged");
}

// ---- the quick filter

// One key pressed and released in the field, as the keyboard sends it.
void PressKey(QWidget* p, int eKey, const QString& sText = QString())
{
    QKeyEvent press(QEvent::KeyPress, eKey, Qt::NoModifier, sText);
    QApplication::sendEvent(p, &press);
    QKeyEvent release(QEvent::KeyRelease, eKey, Qt::NoModifier, sText);
    QApplication::sendEvent(p, &release);
}

// The lines a filter must show, counted straight from the entries.
int HitsOf(const QString& sFilter)
{
    const qbx::cuQuickFilter filter(sFilter);
    int n = 0;
    for (const cuDataFileSection& e : App()->DataFile()->Sections())
        n += filter.Matches(e) ? 1 : 0;
    return n;
}

// The processor time of this thread: on a shared machine the wall time of a
// keystroke carries waiting for the processor.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Per keystroke over all runs, for the summary: mean and slowest wall time,
// slowest processor time, in milliseconds.
struct cuKeyFigure
{
    double rMean = 0;
    double rWorst = 0;
    double rWorstCpu = 0;
};
std::map<std::pair<std::string, int>, cuKeyFigure>& KeyFigures()
{
    static std::map<std::pair<std::string, int>, cuKeyFigure> v;
    return v;
}

// sTyped key by key, then Backspace until the field is empty. Every run starts
// from a freshly filled list, so no hits are left from the run before. The
// time of a run is its slowest keystroke.
void FilterTyping(benchmark::State& state, const char* szName, const QString& sTyped)
{
    const int n = int(state.range(0));
    frmMain& w = *FixtureOf(n).pWin;
    const int lExpected = HitsOf(sTyped);
    double rSum = 0;
    double rWorstAll = 0;
    double rWorstCpu = 0;
    int nKeys = 0;
    for (auto _ : state) {
        w.FillList();
        w.activateWindow();
        w.txtFilter->setFocus();
        QCoreApplication::processEvents();
        double rWorst = 0;
        auto key = [&](int eKey, const QString& sText) {
            const double rCpu = ThreadCpuSeconds();
            const double r = Timed([&] { PressKey(w.txtFilter, eKey, sText); });
            rWorstCpu = std::max(rWorstCpu, ThreadCpuSeconds() - rCpu);
            rWorst = std::max(rWorst, r);
            rSum += r;
            ++nKeys;
        };
        for (const QChar c : sTyped)
            key(c == QLatin1Char(' ') ? int(Qt::Key_Space) : int(Qt::Key_A), QString(c));
        const bool fBad = w.txtFilter->text() != sTyped || w.lstSections->ListCount() != lExpected;
        for (qsizetype i = 0; i < sTyped.size(); ++i)
            key(Qt::Key_Backspace, QString());
        state.SetIterationTime(rWorst);
        rWorstAll = std::max(rWorstAll, rWorst);
        if (Failed(state, fBad || w.lstSections->ListCount() != n, "wrong lines shown"))
            break;
    }
    if (nKeys)
        KeyFigures()[{szName, n}] = {rSum / nKeys * 1e3, rWorstAll * 1e3, rWorstCpu * 1e3};
    state.SetLabel(QStringLiteral("%1 hits").arg(lExpected).toStdString());
}

// Every entry holds "Notiz" often: each letter keeps nearly all lines.
void BM_FilterWord(benchmark::State& state)
{
    FilterTyping(state, "BM_FilterWord", QStringLiteral("notiz"));
}

// "zi" is in nearly every text ("Notiz"), "zie" in none: that letter reads
// every text to its end.
void BM_FilterNoHit(benchmark::State& state)
{
    FilterTyping(state, "BM_FilterNoHit", QStringLiteral("zielwort"));
}

void BM_FilterTwoWords(benchmark::State& state)
{
    FilterTyping(state, "BM_FilterTwoWords", QStringLiteral("bank 12 tür"));
}

// A word pasted at once that is in no entry: one change, every text read to
// its end, nothing known from before.
void BM_FilterPaste(benchmark::State& state)
{
    const int n = int(state.range(0));
    frmMain& w = *FixtureOf(n).pWin;
    for (auto _ : state) {
        w.FillList();
        QCoreApplication::processEvents();
        state.SetIterationTime(
            Timed([&] { w.txtFilter->insert(QStringLiteral("Steuerbescheid")); }));
        if (Failed(state, w.lstSections->ListCount() != 0, "wrong lines shown"))
            break;
    }
}

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    SummaryReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    struct Figure
    {
        double rWallMs = -1;
        double rCpuMs = -1;
    };
    std::map<std::pair<std::string, int>, Figure> vFigures;

    void ReportRuns(const std::vector<Run>& vRuns) override
    {
        ConsoleReporter::ReportRuns(vRuns);
        for (const Run& r : vRuns) {
            if (r.error_occurred || r.iterations == 0)
                continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            char szName[64] = {};
            int lArg = 0;
            std::sscanf(r.benchmark_name().c_str(), "%63[^/]/%d", szName, &lArg);
            vFigures[{szName, lArg}] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        }
    }

    // Wall time of the operation; the processor time of the whole iteration,
    // which for add, rename and delete includes the untimed step beside it.
    void PrintSummary() const
    {
        const auto fig = [&](const char* sz, int l) {
            const auto it = vFigures.find({sz, l});
            return it == vFigures.end() ? Figure() : it->second;
        };
        std::printf("\nMain window, milliseconds per operation, wall / processor (targets at "
                    "100,000 entries: fill well under 250, the others well under 50)\n");
        std::printf("%8s  %15s  %15s  %15s  %15s  %15s\n", "entries", "fill", "select", "add",
                    "rename", "delete");
        for (int n : Sizes) {
            std::printf("%8d", n);
            for (const char* sz :
                 {"BM_FillList", "BM_Select", "BM_AddEntry", "BM_RenameEntry", "BM_DeleteEntry"})
                std::printf("  %7.2f / %5.1f", fig(sz, n).rWallMs, fig(sz, n).rCpuMs);
            std::printf("\n");
        }
        std::printf("Entry of 5 MB: shown %.1f / %.1f, written back unchanged %.1f / %.1f, "
                    "changed %.1f / %.1f\n",
                    fig("BM_LargeShow", 0).rWallMs, fig("BM_LargeShow", 0).rCpuMs,
                    fig("BM_LargeWriteBack", 0).rWallMs, fig("BM_LargeWriteBack", 0).rCpuMs,
                    fig("BM_LargeWriteBack", 1).rWallMs, fig("BM_LargeWriteBack", 1).rCpuMs);

        std::printf("\nQuick filter, milliseconds per keystroke: mean wall / slowest wall / "
                    "slowest processor over all runs (target: every keystroke under 50 at "
                    "100,000 entries); paste: median wall / processor\n");
        std::printf("%8s  %22s  %22s  %22s  %15s\n", "entries", "\"notiz\"", "\"zielwort\"",
                    "\"bank 12 tür\"", "paste");
        for (int n : Sizes) {
            std::printf("%8d", n);
            for (const char* sz : {"BM_FilterWord", "BM_FilterNoHit", "BM_FilterTwoWords"}) {
                const auto it = KeyFigures().find({sz, n});
                if (it == KeyFigures().end())
                    std::printf("  %22s", "-");
                else
                    std::printf("  %6.2f / %5.1f / %5.1f", it->second.rMean, it->second.rWorst,
                                it->second.rWorstCpu);
            }
            std::printf("  %7.2f / %5.1f\n", fig("BM_FilterPaste", n).rWallMs,
                        fig("BM_FilterPaste", n).rCpuMs);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window keeps its position and recent files in the settings store:
    // a private one, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    fwSetModalHandler(&Modal());
    cuFwInit::SetLibrarySearchPath({QCoreApplication::applicationDirPath()});
    try {
        cuFwInit init;
        init.Init();
        auto pAppEx = std::make_unique<cuAppEx>();
        pAppEx->Init(qbx::RegAppKey, qbx::FormPosSubKey, qbx::RecentSubKey);
        SetAppEx(std::move(pAppEx));
    } catch (const tmfw::FwError& e) {
        std::fprintf(stderr, "framework not loaded: %s\n", qPrintable(e.Description()));
        return 3;
    }

    const std::pair<const char*, void (*)(benchmark::State&)> vList[] = {
        {"BM_FillList", BM_FillList},       {"BM_Select", BM_Select},
        {"BM_AddEntry", BM_AddEntry},       {"BM_RenameEntry", BM_RenameEntry},
        {"BM_DeleteEntry", BM_DeleteEntry},
    };
    const std::pair<const char*, void (*)(benchmark::State&)> vFilter[] = {
        {"BM_FilterWord", BM_FilterWord},
        {"BM_FilterNoHit", BM_FilterNoHit},
        {"BM_FilterTwoWords", BM_FilterTwoWords},
        {"BM_FilterPaste", BM_FilterPaste},
    };
    // One window per size serves all of that size's benchmarks.
    for (int n : Sizes) {
        for (const auto& [szName, fn] : vList)
            benchmark::RegisterBenchmark(szName, fn)
                ->Arg(n)
                ->UseManualTime()
                ->Iterations(std::strcmp(szName, "BM_FillList") == 0 ? 10 : 200)
                ->Unit(benchmark::kMillisecond);
        for (const auto& [szName, fn] : vFilter)
            benchmark::RegisterBenchmark(szName, fn)
                ->Arg(n)
                ->UseManualTime()
                ->Iterations(5)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_LargeShow", BM_LargeShow)
        ->Arg(0)
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LargeWriteBack", BM_LargeWriteBack)
        ->DenseRange(0, 1)
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    SummaryReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    rep.PrintSummary();
    benchmark::Shutdown();
    // The window and the data go while the application is still there.
    TheFixture().reset();
    SetApp(nullptr);
    SetAppEx(nullptr);
    return 0;
}
