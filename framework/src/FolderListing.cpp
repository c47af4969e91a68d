// Lists the files of one folder that match a file-dialog filter.
#include "Services.h"

#include <QDir>

namespace tmfw {

namespace {

// "Desc|*.a;*.b|Desc2|*.c" gives *.a, *.b and *.c; a filter without "|" is
// the pattern itself.
QStringList FilterPatterns(const QString& sFilter)
{
    const QStringList vParts = sFilter.split(QLatin1Char('|'));
    QStringList vPatterns;
    for (qsizetype i = vParts.size() > 1 ? 1 : 0; i < vParts.size(); i += 2)
        for (const QString& sPattern : vParts[i].split(QLatin1Char(';')))
            if (!sPattern.trimmed().isEmpty())
                vPatterns.append(sPattern.trimmed());
    return vPatterns;
}

class FolderListing final : public IFolderListing
{
public:
    QStringList ListFiles(const QString& sFolder, const QString& sFilter, int,
                          bool fFullPath) override
    {
        const QStringList vPatterns = FilterPatterns(sFilter);
        if (sFolder.isEmpty() || vPatterns.isEmpty())
            return {};
        // Name filters without QDir::CaseSensitive ignore letter case: a data
        // file named NOTIZEN.QBX is still a data file. Hidden files stay out.
        const QDir dir(sFolder);
        const QFileInfoList vFiles =
            dir.entryInfoList(vPatterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
        QStringList vResult;
        for (const QFileInfo& fi : vFiles)
            vResult.append(fFullPath ? fi.absoluteFilePath() : fi.fileName());
        return vResult;
    }
};

} // namespace

std::unique_ptr<IFolderListing> NewFolderListing()
{
    return std::make_unique<FolderListing>();
}

} // namespace tmfw
