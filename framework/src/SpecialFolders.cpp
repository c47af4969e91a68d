// The user's well-known folders by their standard special-folder ids.
#include "Services.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace tmfw {

namespace {

constexpr int FolderPersonal = 5; // the documents folder

class SpecialFolders final : public ISpecialFolders
{
public:
    QString FolderPath(int lFolderId) override
    {
        if (lFolderId != FolderPersonal)
            return QString();
        const QString sFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // A documents folder that is not there is as good as unknown: the file
        // dialogs would silently start somewhere else.
        if (sFolder.isEmpty() || !QFileInfo(sFolder).isDir())
            return QString();
        return sFolder.endsWith(QLatin1Char('/')) ? sFolder : sFolder + QLatin1Char('/');
    }
};

} // namespace

std::unique_ptr<ISpecialFolders> NewSpecialFolders()
{
    return std::make_unique<SpecialFolders>();
}

} // namespace tmfw
