// Speed and memory of the data store at 1,000, 20,000 and 100,000 entries of
// about 500 characters each: reading and building the text form, opening and
// saving an enciphered data file (each against its floor, the cipher and the
// file work measured alone), looking up a subject, and the peak memory of an
// open. Google Benchmark measures; the summary at the end prints the ratios
// the data store is held to.
//
//   bm_datastore [--malloc=glibc|reuse|4k] [--benchmark_filter=...]
//
// glibc serves buffers above a moving threshold (at most 32 MB) from fresh
// pages and gives them back when freed; on a virtual machine every fresh page
// costs microseconds. With that policy a 100,000-entry file pays for fresh
// pages in every iteration where a 20,000-entry file reuses old ones, and the
// per-entry comparison measures the machine's page faults, not the data store.
// "glibc" (the default) runs the allocator as quillbox and quillbox-cli run
// it: glibc's policy, with huge pages asked for the large buffers and the
// entries of a large file (tmfw/HugePages.h; the parse measured alone asks
// as the open does). "reuse" keeps freed memory in the process so that
// every size is measured warm; "4k" is glibc's policy without huge pages.
#include "BenchText.h"
#include "cuDataFile.h"
#include "cuFwInit.h"
#include "mFwModal.h"
#include "muFwHlp.h"
#include "pDataFileParser.h"
#include "tmfw/HugePages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

namespace {

const QString Password = QStringLiteral("Benchmark-Kennwort");
constexpr int Sizes[] = {1000, 20000, 100000};

// Answers the password dialog as the real one does: it checks the typed
// password against the stored verifier, one key derivation.
class BenchModal final : public tmfw::IModalHandler
{
public:
    bool fCheckVerifier = false;
    int nVerifierChecks = 0;

    int MessageBox(const QString& sText, const QString&, int) override
    {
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
    int ShowForm(const QString& sForm, QVariantMap& v) override
    {
        if (sForm != QLatin1String("frmPassword"))
            return 2;
        const QString sStored = v.value(QStringLiteral("sPW")).toString();
        if (fCheckVerifier && !sStored.isEmpty()) {
            // A verifier of header version 1 is an Argon2id of its own, which
            // StringTools.KeyDerivations does not count; version 2 splits it
            // from the master key, which it counts.
            if (sStored.startsWith(QLatin1String("a2id:")))
                ++nVerifierChecks;
            if (cuDataFileHeader::PWVerifier(Password, v.value(QStringLiteral("sSalt")).toString(),
                                            sStored) != sStored)
                return 2;
        }
        v[QStringLiteral("chkCancel")] = false;
        v[QStringLiteral("txtPW")] = Password;
        return 1;
    }
};

BenchModal& Modal()
{
    static BenchModal modal;
    return modal;
}

tmfw::IStringTools& St()
{
    return fwApp()->Library().StringTools();
}

QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

QString Subject(int i)
{
    return QStringLiteral("Eintrag %1").arg(i, 6, 10, QLatin1Char('0'));
}

// One data file per size, built once.
struct Data
{
    QString sPath;
    QString sText;         // its text form
    qint64 nTextBytes = 0; // the text form's size in UTF-8
    qint64 nFileBytes = 0;
    std::unique_ptr<pDataFileParser> pDoc; // holds it open
};

Data& DataOf(int n)
{
    static std::map<int, Data> vData;
    Data& d = vData[n];
    if (d.pDoc)
        return d;
    d.sPath = Dir().filePath(QStringLiteral("daten-%1.qbx").arg(n));
    d.pDoc = std::make_unique<pDataFileParser>();
    // Holding the file's lock, it would keep the opens below from taking it
    // as the program's open does.
    d.pDoc->SetLockWhileOpen(false);
    bool fNew = false;
    if (!d.pDoc->OpenFile(d.sPath, fNew))
        qFatal("cannot create %s", qPrintable(d.sPath));
    cuDataFileSections& s = d.pDoc->DataFile()->Sections();
    s.Clear();
    QRandomGenerator rng(n);
    for (int i = 1; i <= n; ++i)
        s.Add(Subject(i)).SetValue(BenchEntryText(rng));
    d.pDoc->SaveFile(false);
    d.sText = d.pDoc->DataFile()->GetText();
    d.nTextBytes = d.sText.toUtf8().size();
    d.nFileBytes = QFile(d.sPath).size();
    return d;
}

// Keys are cached for the run; this makes sure the one of this file is.
void WarmKey(const Data& d)
{
    const QByteArray content = St().ReadTextFile(d.sPath);
    St().KeyedTransform(content.mid(1224), Password, content.left(1224));
}

void BM_BufferRead(benchmark::State& state)
{
    const Data& d = DataOf(int(state.range(0)));
    cuDataFile df;
    for (auto _ : state) {
        const tmfw::HugePageHeap heap(d.nFileBytes);
        benchmark::DoNotOptimize(df.BufferRead(d.sText).Count());
    }
}

void BM_GetText(benchmark::State& state)
{
    Data& d = DataOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(d.pDoc->DataFile()->GetText().size());
}

void BM_Lookup(benchmark::State& state)
{
    Data& d = DataOf(int(state.range(0)));
    cuDataFileSections& s = d.pDoc->DataFile()->Sections();
    QStringList vKeys;
    QRandomGenerator rng(7);
    for (int i = 0; i < 1024; ++i)
        vKeys << Subject(1 + rng.bounded(int(state.range(0)))).toUpper();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(&s.Item(vKeys[i++ & 1023]));
}

// An open without the key derivations: the key is cached and the dialog does
// not check the verifier. A released document forgets every key, so the
// release and the renewed key stay outside the measured time.
void BM_OpenRest(benchmark::State& state)
{
    const Data& d = DataOf(int(state.range(0)));
    Modal().fCheckVerifier = false;
    for (auto _ : state) {
        WarmKey(d);
        auto pDoc = std::make_unique<pDataFileParser>();
        bool fNew = false;
        const auto t0 = std::chrono::steady_clock::now();
        const bool fOk = pDoc->OpenFile(d.sPath, fNew);
        const auto t1 = std::chrono::steady_clock::now();
        if (!fOk)
            state.SkipWithError("open failed");
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    WarmKey(d);
}

// What an open cannot do without: read the file, decipher the body (in
// place) and check that it is UTF-8.
void BM_OpenFloor(benchmark::State& state)
{
    const Data& d = DataOf(int(state.range(0)));
    WarmKey(d);
    for (auto _ : state) {
        QByteArray content = St().ReadTextFile(d.sPath);
        const QByteArray header = content.left(1224);
        const QByteArrayView plain = St().KeyedOpenInPlace(content, 1224, Password, header);
        benchmark::DoNotOptimize(QUtf8StringView(plain).isValidUtf8());
    }
}

// A save with ".bak" of an open file; its key is cached since the open.
void BM_SaveRest(benchmark::State& state)
{
    Data& d = DataOf(int(state.range(0)));
    WarmKey(d);
    for (auto _ : state)
        d.pDoc->SaveFile(true);
}

// What a save cannot do without: seal, open for the check, copy the old file
// to ".bak", write and sync the new one.
void BM_SaveFloor(benchmark::State& state)
{
    Data& d = DataOf(int(state.range(0)));
    WarmKey(d);
    const QByteArray plain = d.sText.toUtf8();
    const QByteArray header = St().TextToAnsi(d.pDoc->HeaderText());
    const QString sTarget = d.sPath + QStringLiteral(".floor");
    QFile::copy(d.sPath, sTarget);
    for (auto _ : state) {
        const QByteArray sealed = St().KeyedTransform(plain, Password, header);
        benchmark::DoNotOptimize(St().KeyedTransform(sealed, Password, header).size());
        auto pOp = fwApp()->NewFileOperation();
        pOp->SetMode(8);
        pOp->AddFile(sTarget, sTarget + QStringLiteral(".bak"));
        pOp->Execute();
        St().WriteTextFile(sTarget, sealed);
    }
}

// One memory-hard derivation (the verifier's, the same cost as the body's).
void BM_KeyDerivation(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cuDataFileHeader::PWVerifier(Password, QStringLiteral("0123456789")));
}

// Collects each benchmark's time per iteration (ms) for the summary.
class CaptureReporter final : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> vMs;
    void ReportRuns(const std::vector<Run>& vRuns) override
    {
        // With repetitions the median stands for the benchmark.
        for (const Run& r : vRuns)
            if (!r.error_occurred &&
                (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
                vMs[r.run_name.str()] = r.GetAdjustedRealTime() *
                                        benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                        benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(vRuns);
    }
};

qint64 RssKiB(const char* szField)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(szField))
            return line.mid(qstrlen(szField)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Peak memory above the start of one open into a fresh document, and the
// number of key derivations it and a save after it ran.
struct ColdRun
{
    double dPeakMB = -1;
    int nOpenDerivations = 0;
    int nSaveDerivations = 0;
    int nColdSaveDerivations = 0; // a save with no key cached
};

ColdRun MeasureCold(const Data& d, bool fWarm)
{
    ColdRun r;
    // A copy of its own: the saves below replace the file, and the document
    // of the timing runs would then rightly refuse to overwrite it.
    const QString sCopy = d.sPath + QStringLiteral(".cold.qbx");
    QFile::remove(sCopy);
    if (!QFile::copy(d.sPath, sCopy))
        qFatal("cannot copy %s", qPrintable(d.sPath));
    auto pDoc = std::make_unique<pDataFileParser>();
    St().ClearKeyCache();
    if (fWarm)
        WarmKey(d);
    Modal().fCheckVerifier = !fWarm;
    Modal().nVerifierChecks = 0;
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool fReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 lBase = RssKiB("VmRSS:");
    const quint64 nBefore = St().KeyDerivations();
    bool fNew = false;
    pDoc->OpenFile(sCopy, fNew);
    if (fReset)
        r.dPeakMB = double(RssKiB("VmHWM:") - lBase) / 1024.0;
    r.nOpenDerivations = int(St().KeyDerivations() - nBefore) + Modal().nVerifierChecks;
    const quint64 nBeforeSave = St().KeyDerivations();
    pDoc->SaveFile(true);
    r.nSaveDerivations = int(St().KeyDerivations() - nBeforeSave);
    St().ClearKeyCache();
    const quint64 nBeforeColdSave = St().KeyDerivations();
    pDoc->SaveFile(true);
    r.nColdSaveDerivations = int(St().KeyDerivations() - nBeforeColdSave);
    Modal().fCheckVerifier = false;
    return r;
}

// Memory and derivation counts, measured before the timing runs so that
// their leftovers in the heap do not blur the peak.
std::map<int, std::pair<ColdRun, ColdRun>>& ColdRuns()
{
    static std::map<int, std::pair<ColdRun, ColdRun>> v;
    return v;
}

void MeasureMemory()
{
    for (int n : Sizes) {
        const Data& d = DataOf(n);
        const ColdRun cold = MeasureCold(d, false);
        const ColdRun warm = MeasureCold(d, true);
        ColdRuns()[n] = {cold, warm};
    }
}

void PrintSummary(const CaptureReporter& rep)
{
    auto ms = [&](const char* szName, int n) {
        const auto it = rep.vMs.find(std::string(szName) + "/" + std::to_string(n) +
                                     (std::string(szName) == "BM_OpenRest" ? "/manual_time" : ""));
        if (it != rep.vMs.end())
            return it->second;
        // Names with iteration settings carry them as a suffix.
        for (const auto& [sKey, d] : rep.vMs)
            if (sKey.rfind(std::string(szName) + "/" + std::to_string(n) + "/", 0) == 0)
                return d;
        return -1.0;
    };
    double dKdf = -1;
    for (const auto& [sKey, d] : rep.vMs)
        if (sKey.rfind("BM_KeyDerivation", 0) == 0)
            dKdf = d;
    std::printf("\nSummary (ms per operation; one key derivation %.0f ms)\n", dKdf);
    std::printf("%8s %8s %9s %8s %9s %9s %6s %9s %9s %6s %8s %8s %9s %7s %9s %7s\n", "entries",
                "text MiB", "BufferRd", "GetText", "open", "floor", "ratio", "save", "floor",
                "ratio", "KDF open", "KDF save", "lookup ns", "peak MiB", "x text", "cold MiB");
    for (int n : Sizes) {
        const Data& d = DataOf(n);
        const auto& [cold, warm] = ColdRuns()[n];
        const double dOpen = ms("BM_OpenRest", n);
        const double dOpenFloor = ms("BM_OpenFloor", n);
        const double dSave = ms("BM_SaveRest", n);
        const double dSaveFloor = ms("BM_SaveFloor", n);
        const double dTextMB = double(d.nTextBytes) / 1048576.0;
        std::printf("%8d %8.1f %9.2f %8.2f %9.2f %9.2f %6.2f %9.2f %9.2f %6.2f %8d %8d %9.0f %7.0f "
                    "%9.2f %7.0f\n",
                    n, dTextMB, ms("BM_BufferRead", n), ms("BM_GetText", n), dOpen, dOpenFloor,
                    dOpen / dOpenFloor, dSave, dSaveFloor, dSave / dSaveFloor,
                    cold.nOpenDerivations,
                    std::max(cold.nSaveDerivations, cold.nColdSaveDerivations),
                    ms("BM_Lookup", n) * 1e6, warm.dPeakMB, warm.dPeakMB / dTextMB, cold.dPeakMB);
    }
    std::printf("\nGrowth per entry from 20,000 to 100,000 entries (1.00 = linear):\n");
    for (const char* sz :
         {"BM_BufferRead", "BM_GetText", "BM_OpenRest", "BM_SaveRest", "BM_Lookup"}) {
        const double a = ms(sz, 20000);
        const double b = ms(sz, 100000);
        const bool fConstant = std::string(sz) == "BM_Lookup";
        std::printf("  %-14s %.2f%s\n", sz + 3, fConstant ? b / a : (b / 100000) / (a / 20000),
                    fConstant ? " (per lookup, 1.00 = constant)" : "");
    }
    std::printf(
        "\nopen/save: without key derivation, against the floor measured in the same run.\n"
        "KDF open/save: memory-hard derivations run by a cold open (dialog check and body)\n"
        "and by a save (the more of: right after that open, with no key cached).\n"
        "peak MB: memory (MiB) above the start while opening into a fresh document with\n"
        "the key cached; x text: that over the text form's size; cold MB: the same open\n"
        "with both derivations (each holds 64 MiB while it runs).\n");
}

} // namespace

const char* SetMallocPolicy(int& argc, char** argv)
{
    const char* szPolicy = "glibc";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--malloc=", 9) != 0)
            continue;
        szPolicy = argv[i] + 9;
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        break;
    }
    // The allocator as chosen: no huge pages asked for by the data store.
    if (std::strcmp(szPolicy, "glibc") != 0)
        setenv("QBX_HUGEPAGES", "0", 1);
    if (std::strcmp(szPolicy, "reuse") == 0) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    }
    return szPolicy;
}

int main(int argc, char** argv)
{
    const char* szPolicy = SetMallocPolicy(argc, argv);
    QCoreApplication app(argc, argv);
    fwSetModalHandler(&Modal());
    cuFwInit::SetLibrarySearchPath({QCoreApplication::applicationDirPath()});
    try {
        cuFwInit init;
        init.Init();
    } catch (const tmfw::FwError& e) {
        std::fprintf(stderr, "framework not loaded: %s\n", qPrintable(e.Description()));
        return 3;
    }

    const std::pair<const char*, void (*)(benchmark::State&)> vTimed[] = {
        {"BM_BufferRead", BM_BufferRead}, {"BM_GetText", BM_GetText},
        {"BM_Lookup", BM_Lookup},         {"BM_OpenFloor", BM_OpenFloor},
        {"BM_SaveRest", BM_SaveRest},     {"BM_SaveFloor", BM_SaveFloor},
    };
    for (int n : Sizes) {
        for (const auto& [szName, fn] : vTimed)
            benchmark::RegisterBenchmark(szName, fn)
                ->Arg(n)
                ->MinTime(2)
                ->Unit(benchmark::kMillisecond);
        // Each iteration renews the key outside the measured time.
        benchmark::RegisterBenchmark("BM_OpenRest", BM_OpenRest)
            ->Arg(n)
            ->UseManualTime()
            ->Iterations(n >= 100000 ? 5 : 10)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_KeyDerivation", BM_KeyDerivation)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);

    // A filtered run is for looking at single figures; the summary needs all.
    bool fSummary = true;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0)
            fSummary = false;
    benchmark::Initialize(&argc, argv);
    if (fSummary)
        MeasureMemory();
    CaptureReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\nAllocator policy: %s\n", szPolicy);
    if (fSummary)
        PrintSummary(rep);
    benchmark::Shutdown();
    return 0;
}
