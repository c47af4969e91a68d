// The allocator's huge pages around the read or save of a large file: the
// heap grows at once and is marked, large blocks come from it while the span
// lasts, and the allocator is back to glibc's defaults afterwards.
#include "tmfw/HugePages.h"

#include <QFile>
#include <QTest>

#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {

// The lines of /proc/self/smaps that describe the mapping holding p.
QList<QByteArray> MappingOf(const void* p)
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const auto l = quintptr(p);
    QList<QByteArray> vLines;
    bool fInside = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int iDash = line.indexOf('-');
        const int iSpace = line.indexOf(' ');
        if (iDash > 0 && iSpace > iDash) {
            bool fOk1 = false, fOk2 = false;
            const quintptr lFrom = line.left(iDash).toULongLong(&fOk1, 16);
            const quintptr lTo = line.mid(iDash + 1, iSpace - iDash - 1).toULongLong(&fOk2, 16);
            if (fOk1 && fOk2) {
                if (fInside)
                    break;
                fInside = l >= lFrom && l < lTo;
            }
        }
        if (fInside)
            vLines << line;
    }
    return vLines;
}

// Whether the memory at p lies in a mapping marked for huge pages ("hg").
bool MarkedForHugePages(const void* p)
{
    for (const QByteArray& line : MappingOf(p))
        if (line.startsWith("VmFlags:"))
            return line.split(' ').contains("hg");
    return false;
}

// Whether p lies in the allocator's heap rather than in a mapping of its own.
// Once marked, the heap is split into mappings; each is named "[heap]".
bool InHeap(const void* p)
{
    const QList<QByteArray> vLines = MappingOf(p);
    return !vLines.isEmpty() && vLines.first().trimmed().endsWith("[heap]");
}

bool KernelGivesHugePages()
{
    QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return f.open(QIODevice::ReadOnly) && !f.readAll().contains("[never]");
}

} // namespace

class TestHugePages : public QObject
{
    Q_OBJECT

private slots:
    void init() { qunsetenv("QBX_HUGEPAGES"); }

    void largeFileGetsAMarkedHeap()
    {
#ifdef TMFW_HUGEPAGES_OFF
        QSKIP("the sanitizer's allocator is its own");
#endif
        if (!KernelGivesHugePages())
            QSKIP("the kernel gives no huge pages here");
        void* const pBreak = ::sbrk(0);
        std::vector<void*> vSmall;
        {
            const tmfw::HugePageHeap heap(8LL << 20);
            QVERIFY(heap.Active());
            // Grown by four times the file at once.
            QVERIFY(static_cast<char*>(::sbrk(0)) - static_cast<char*>(pBreak) >=
                    (32LL << 20));
            // Entries, small blocks by the thousand, come from the marked heap.
            for (int i = 0; i < 8000; ++i)
                vSmall.push_back(std::malloc(600));
            QVERIFY(InHeap(vSmall.back()));
            QVERIFY(MarkedForHugePages(vSmall.back()));
        }
        // Afterwards the next free at the top gives back what was not used;
        // what is in use keeps its pages.
        void* const pEnd = ::sbrk(0);
        void* volatile pSmall = std::malloc(100 * 1024);
        std::free(pSmall);
        QVERIFY(static_cast<char*>(pEnd) - static_cast<char*>(::sbrk(0)) >= (16LL << 20));
        QVERIFY(MarkedForHugePages(vSmall.back()));
        for (void* p : vSmall)
            std::free(p);
    }

    // A large buffer of its own is marked before it is filled; glibc gives
    // it back whole when it is freed.
    void largeBufferIsMarked()
    {
#ifdef TMFW_HUGEPAGES_OFF
        QSKIP("the sanitizer's allocator is its own");
#endif
        if (!KernelGivesHugePages())
            QSKIP("the kernel gives no huge pages here");
        char* const p = static_cast<char*>(std::malloc(12 << 20));
        QVERIFY(p);
        QVERIFY(!InHeap(p));
        QVERIFY(!MarkedForHugePages(p + (6 << 20)));
        tmfw::AdviseHugePages(p, 12 << 20);
        QVERIFY(MarkedForHugePages(p + (6 << 20)));
        std::free(p);
        // Off, or too small to be worth it: left alone.
        char* const q = static_cast<char*>(std::malloc(12 << 20));
        qputenv("QBX_HUGEPAGES", "0");
        tmfw::AdviseHugePages(q, 12 << 20);
        QVERIFY(!MarkedForHugePages(q + (6 << 20)));
        qunsetenv("QBX_HUGEPAGES");
        tmfw::AdviseHugePages(q, 3 << 20);
        QVERIFY(!MarkedForHugePages(q + (2 << 20)));
        std::free(q);
    }

    void whenItAsks_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<qint64>("fileBytes");
        QTest::addColumn<bool>("asks");
        QTest::newRow("small file") << QByteArray() << qint64(1 << 20) << false;
        QTest::newRow("no file") << QByteArray() << qint64(0) << false;
        QTest::newRow("large file") << QByteArray() << qint64(6 << 20) << true;
        QTest::newRow("switched off") << QByteArray("0") << qint64(6 << 20) << false;
        QTest::newRow("any size") << QByteArray("1") << qint64(1 << 20) << true;
    }
    void whenItAsks()
    {
#ifdef TMFW_HUGEPAGES_OFF
        QSKIP("the sanitizer's allocator is its own");
#endif
        if (!KernelGivesHugePages())
            QSKIP("the kernel gives no huge pages here");
        QFETCH(QByteArray, setting);
        QFETCH(qint64, fileBytes);
        QFETCH(bool, asks);
        if (!setting.isEmpty())
            qputenv("QBX_HUGEPAGES", setting);
        const tmfw::HugePageHeap heap(fileBytes);
        QCOMPARE(heap.Active(), asks);
        // Nested spans leave the allocator to the outer one.
        const tmfw::HugePageHeap inner(fileBytes);
        QVERIFY(!inner.Active());
    }
};

QTEST_GUILESS_MAIN(TestHugePages)
#include "tst_hugepages.moc"
