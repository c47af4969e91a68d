// The allocator's huge pages around the read or save of a large file: the
// heap grows at once and is marked, large blocks come from it while the span
// lasts, and the allocator is back to glibc's defaults afterwards.
#include "tmfw/HugePages.h"

#include <QFile>
#include <QTest>

#include <cstdlib>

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
        char* pInside = nullptr;
        {
            const tmfw::HugePageHeap heap(8LL << 20);
            QVERIFY(heap.Active());
            // Grown by four times the file at once.
            QVERIFY(static_cast<char*>(::sbrk(0)) - static_cast<char*>(pBreak) >=
                    (32LL << 20));
            // A buffer as large as the file comes from the marked heap.
            pInside = static_cast<char*>(std::malloc(8 << 20));
            QVERIFY(pInside);
            QVERIFY(InHeap(pInside));
            QVERIFY(MarkedForHugePages(pInside + (4 << 20)));
        }
        // Afterwards the next free at the top gives back what was not used,
        // and a large buffer gets a mapping of its own again, as glibc's
        // defaults have it.
        void* const pEnd = ::sbrk(0);
        void* volatile pSmall = std::malloc(100 * 1024);
        std::free(pSmall);
        QVERIFY(static_cast<char*>(pEnd) - static_cast<char*>(::sbrk(0)) >= (16LL << 20));
        char* pAfter = static_cast<char*>(std::malloc(1 << 20));
        QVERIFY(pAfter);
        QVERIFY(!InHeap(pAfter));
        std::free(pAfter);
        // What is in use keeps its pages.
        QVERIFY(MarkedForHugePages(pInside + (4 << 20)));
        std::free(pInside);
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
