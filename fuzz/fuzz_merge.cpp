// The three-way merge against a plain model of its rules: the bytes choose,
// for each subject of a small pool, its text in the base, in ours and in
// theirs (or its absence). Per subject: the same on both sides, or changed on
// one side only, takes that side (a deletion included); a change against a
// deletion keeps the change; two different changes keep ours and add theirs
// as a conflict entry. And the merge never leaves no entry where a side has
// one: then what one side deleted and the other kept stays.
#include "FuzzEnv.h"

#include "cuDataFileSections.h"
#include "mMerge.h"

#include <QMap>

#include <optional>

namespace {

const QDate Day(2027, 1, 4);
constexpr int Subjects = 8;

using Version = std::optional<int>; // absent, or the number of a text

QString Subject(int i)
{
    return QStringLiteral("Notiz %1").arg(QChar(u'A' + i));
}

QString Text(int l)
{
    return QStringLiteral("Text %1").arg(l);
}

void Put(cuDataFileSections& s, int i, const Version& v)
{
    if (v)
        s.Add(Subject(i)).SetValue(Text(*v));
}

QMap<QString, QString> Entries(const cuDataFileSections& s)
{
    QMap<QString, QString> m;
    for (const cuDataFileSection& e : s)
        m.insert(e.Name(), e.Value());
    return m;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    qbxfuzz::Start(pArgc, pArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < Subjects)
        return 0;
    cuDataFileSections base, ours, theirs, result;
    QMap<QString, QString> expected;  // what the model keeps under each subject
    QMap<QString, QString> conflicts; // subject -> theirs' text kept beside ours
    bool fAnySide = false;
    Version vOurs[Subjects];
    Version vTheirs[Subjects];
    for (int i = 0; i < Subjects; ++i) {
        // 0 absent, 1 to 4 a text: base, ours and theirs in base 5.
        const int l = pData[i] % 125;
        const auto version = [](int n) { return n == 0 ? Version() : Version(n); };
        const Version b = version(l % 5);
        const Version o = version(l / 5 % 5);
        const Version t = version(l / 25);
        vOurs[i] = o;
        vTheirs[i] = t;
        Put(base, i, b);
        Put(ours, i, o);
        Put(theirs, i, t);
        fAnySide = fAnySide || o || t;
        Version kept;
        if (o == t || t == b)
            kept = o;
        else if (o == b)
            kept = t;
        else if (!t)
            kept = o;
        else if (!o)
            kept = t;
        else {
            kept = o;
            conflicts.insert(Subject(i), Text(*t));
        }
        if (kept)
            expected.insert(Subject(i), Text(*kept));
    }
    if (expected.isEmpty() && fAnySide) {
        // Nothing would be left: every entry of either side stays, ours first.
        for (int i = 0; i < Subjects; ++i) {
            if (vOurs[i])
                expected.insert(Subject(i), Text(*vOurs[i]));
            else if (vTheirs[i])
                expected.insert(Subject(i), Text(*vTheirs[i]));
        }
    }

    const qbx::MergeReport report = qbx::MergeThreeWay(base, ours, theirs, Day, result);
    QMap<QString, QString> got = Entries(result);
    for (auto it = conflicts.cbegin(); it != conflicts.cend(); ++it) {
        const QString sConflict = qbx::ConflictSubject(it.key(), Day, cuDataFileSections());
        if (got.value(sConflict) != it.value())
            qbxfuzz::Fail("a text both sides changed differently has no conflict entry");
        got.remove(sConflict);
    }
    if (got != expected) {
        for (const auto& m : {expected, got}) {
            for (auto it = m.cbegin(); it != m.cend(); ++it)
                std::fprintf(stderr, "  [%s] %s\n", qPrintable(it.key()), qPrintable(it.value()));
            std::fprintf(stderr, "--\n");
        }
        qbxfuzz::Fail("the merge keeps other entries than its rules say");
    }
    if (fAnySide && result.Count() == 0)
        qbxfuzz::Fail("the merge left no entry");
    if (report.vConflicts.size() != conflicts.size())
        qbxfuzz::Fail("the report lists other conflict entries than the merge made");
    return 0;
}
