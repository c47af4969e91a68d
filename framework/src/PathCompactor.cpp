// Shortens a path with "..." so that it fits a label, keeping its beginning
// and, as long as there is room, the whole file name at its end
// ("/home/anna/.../Quillbox/daten.qbx").
#include "Services.h"

#include <QFontMetrics>
#include <QLabel>

namespace tmfw {

namespace {

const QString Dots = QStringLiteral("...");

class PathCompactor final : public IPathCompactor
{
public:
    QString CompactPath(const QString& sPath, QLabel* pLabel, int) override
    {
        if (!pLabel)
            return sPath;
        const int lWidth =
            pLabel->contentsRect().width() - 2 * pLabel->margin() - qMax(0, pLabel->indent());
        const QFontMetrics fm(pLabel->font());
        auto fits = [&](const QString& s) { return fm.horizontalAdvance(s) <= lWidth; };
        // A label that has no width yet cannot be fitted; the full path is
        // better than "...".
        if (lWidth <= 0 || fits(sPath))
            return sPath;

        const qsizetype iName = sPath.lastIndexOf(QLatin1Char('/'));
        const QString sTail = iName > 0 ? sPath.mid(iName) : QString();
        if (!sTail.isEmpty() && fits(Dots + sTail))
            return LongestFit(sPath.left(iName), sTail, fits);
        // Not even the file name fits: cut in the middle of the whole path.
        return LongestFit(sPath, QString(), fits);
    }

private:
    // The longest head + "..." + tail that fits; without a fixed tail the
    // kept characters are shared between head and end of sHead.
    template <typename Fn>
    static QString LongestFit(const QString& sHead, const QString& sTail, Fn fits)
    {
        auto candidate = [&](qsizetype n) {
            if (!sTail.isEmpty())
                return sHead.left(n) + Dots + sTail;
            const qsizetype nLeft = (n + 1) / 2;
            return sHead.left(nLeft) + Dots + sHead.right(n - nLeft);
        };
        // Widths grow with n, so the longest fit is found by halving.
        qsizetype lo = 0;
        qsizetype hi = sHead.size() - (sTail.isEmpty() ? 1 : 0);
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (fits(candidate(mid)))
                lo = mid;
            else
                hi = mid - 1;
        }
        return candidate(lo);
    }
};

} // namespace

std::unique_ptr<IPathCompactor> NewPathCompactor()
{
    return std::make_unique<PathCompactor>();
}

} // namespace tmfw
