// Speed of one search step that has to walk the whole list: 20,000 and
// 100,000 entries of about 500 characters, the search text only at the end of
// the last entry's text. The step reads every entry in place. For comparison,
// the same walk with Qt's own case-insensitive search.
//
//   bm_find [--benchmark_filter=...]
#include "BenchText.h"
#include "IFindHost.h"
#include "cuDataFileSections.h"
#include "frmFind.h"
#include "mFwModal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

#include <unistd.h>

namespace {

constexpr int Sizes[] = {20000, 100000};
// Both occur only at the end of the last text: one plain, one with umlauts,
// each in another case than the search text.
const QString Tail = QStringLiteral(" Zielwort ÜBERGRÖßE");
const QString FindAscii = QStringLiteral("zielwort");
const QString FindUmlaut = QStringLiteral("übergröße");

// A message box would mean the step did not find the place; it must not wait.
class BenchModal final : public tmfw::IModalHandler
{
public:
    int nBoxes = 0;
    int MessageBox(const QString& sText, const QString&, int) override
    {
        ++nBoxes;
        std::fprintf(stderr, "message: %s\n", qPrintable(sText));
        return tmfw::IdOk;
    }
    QString InputBox(const QString&, const QString&, const QString&) override { return {}; }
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

// The main window reduced to its list and the collection behind it.
class BenchHost final : public IFindHost
{
public:
    explicit BenchHost(int n)
    {
        QRandomGenerator rng(n);
        vLines.reserve(n);
        for (int i = 1; i <= n; ++i) {
            const QString sName = QStringLiteral("Eintrag %1").arg(i, 6, 10, QLatin1Char('0'));
            QString sText = BenchEntryText(rng);
            if (i == n)
                sText += Tail;
            sections.Add(sName).SetValue(sText);
            vLines.append(sName);
        }
    }

    cuDataFileSections sections;
    QStringList vLines;
    int lSelected = 0;
    int lSelStart = -1;
    QWidget owner;

    int ListCount() const override { return int(vLines.size()); }
    QString ListText(int lIndex) const override { return vLines.at(lIndex); }
    void SelectListLine(int lIndex) override { lSelected = lIndex; }
    cuDataFileSections& Sections() override { return sections; }
    bool WriteBack() override { return true; }
    void SelectText(int lStart, int) override { lSelStart = lStart; }
    void ShowHit() override {}
    QWidget* Owner() override { return &owner; }
};

BenchHost& HostOf(int n)
{
    static std::map<int, std::unique_ptr<BenchHost>> vHosts;
    auto& p = vHosts[n];
    if (!p)
        p = std::make_unique<BenchHost>(n);
    return *p;
}

const QString& FindOf(benchmark::State& state)
{
    return state.range(1) ? FindUmlaut : FindAscii;
}

// One click on a fresh search window: from line 0 to the last text.
void BM_FindStep(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString& sFind = FindOf(state);
    BenchHost& host = HostOf(n);
    auto* pFrm = new frmFind;
    pFrm->pubInit(host);
    const qsizetype lExpected =
        host.sections.Item(n).Value().size() - Tail.size() + (state.range(1) ? 10 : 1);
    for (auto _ : state) {
        pFrm->txtFind->clear();
        pFrm->txtFind->setText(sFind);
        host.lSelected = 0;
        host.lSelStart = -1;
        QElapsedTimer timer;
        timer.start();
        pFrm->cmdSearch->click();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (host.lSelected != n - 1 || host.lSelStart != lExpected || Modal().nBoxes) {
            state.SkipWithError("the step did not end at the end of the last text");
            break;
        }
    }
    delete pFrm;
    state.SetLabel(state.range(1) ? "umlauts" : "ASCII");
}

// The same walk without the window, searching with QString::indexOf and
// Qt::CaseInsensitive, which folds each character through the Unicode tables:
// what the step would cost without its own search.
void BM_QtSearchWalk(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString& sFind = FindOf(state);
    BenchHost& host = HostOf(n);
    // Entries keep UTF-8; Qt searches UTF-16, decoded once beforehand so that
    // only the search is timed.
    QStringList vTexts;
    for (int i = 0; i < n; ++i)
        vTexts.append(host.sections.Item(host.vLines.at(i)).Value());
    for (auto _ : state) {
        int lFound = -1;
        for (int i = 0; i < n && lFound < 0; ++i) {
            const cuDataFileSection& e = host.sections.Item(host.vLines.at(i));
            if (e.Name().contains(sFind, Qt::CaseInsensitive) ||
                vTexts.at(i).indexOf(sFind, 0, Qt::CaseInsensitive) >= 0)
                lFound = i;
        }
        benchmark::DoNotOptimize(lFound);
        if (lFound != n - 1) {
            state.SkipWithError("not found at the last entry");
            break;
        }
    }
    state.SetLabel(state.range(1) ? "umlauts" : "ASCII");
}

// Keeps each run's time (the median when repeated) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    SummaryReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    struct Figure
    {
        double rWallMs = -1;
        double rCpuMs = -1;
    };
    // By benchmark, entries and search text (0 ASCII, 1 umlauts).
    std::map<std::tuple<std::string, int, int>, Figure> vFigures;

    void ReportRuns(const std::vector<Run>& vRuns) override
    {
        ConsoleReporter::ReportRuns(vRuns);
        for (const Run& r : vRuns) {
            if (r.error_occurred || r.iterations == 0)
                continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            char szName[64] = {};
            int n = 0;
            int lUmlaut = 0;
            if (std::sscanf(r.benchmark_name().c_str(), "%63[^/]/%d/%d", szName, &n, &lUmlaut) != 3)
                continue;
            vFigures[{szName, n, lUmlaut}] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        }
    }

    void PrintSummary() const
    {
        std::printf("\nOne search step from the first to the last entry (target at 100,000 "
                    "entries: well under 250 ms)\n");
        std::printf("%8s  %-8s  %10s  %10s  %14s\n", "entries", "text", "step ms", "step CPU",
                    "Qt's search ms");
        for (int n : Sizes)
            for (int lUmlaut : {0, 1}) {
                const auto step = vFigures.find({"BM_FindStep", n, lUmlaut});
                const auto qt = vFigures.find({"BM_QtSearchWalk", n, lUmlaut});
                if (step == vFigures.end())
                    continue;
                std::printf("%8d  %-8s  %10.1f  %10.1f  %14.1f\n", n, lUmlaut ? "umlauts" : "ASCII",
                            step->second.rWallMs, step->second.rCpuMs,
                            qt == vFigures.end() ? -1.0 : qt->second.rWallMs);
            }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fwSetModalHandler(&Modal());

    for (int n : Sizes)
        for (int lUmlaut : {0, 1}) {
            benchmark::RegisterBenchmark("BM_FindStep", BM_FindStep)
                ->Args({n, lUmlaut})
                ->UseManualTime()
                ->MinTime(2)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_QtSearchWalk", BM_QtSearchWalk)
                ->Args({n, lUmlaut})
                ->MinTime(2)
                ->Unit(benchmark::kMillisecond);
        }

    benchmark::Initialize(&argc, argv);
    SummaryReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);

    rep.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
