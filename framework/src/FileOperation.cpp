#include "FileIO.h"
#include "Services.h"

#include <QList>
#include <QPair>

namespace tmfw {

namespace {

// Mode 8 is "copy, no questions asked"; it is the only mode the program uses
// and the only one this class performs.
class FileOperation final : public IFileOperation
{
public:
    void SetMode(int l) override { m_lMode = l; }
    void ClearFiles() override { m_vFiles.clear(); }
    void AddFile(const QString& sSource, const QString& sTarget) override
    {
        m_vFiles.append({sSource, sTarget});
    }

    bool Execute() override
    {
        bool fAll = true;
        for (const auto& [sSource, sTarget] : m_vFiles) {
            try {
                fileio::CopyAtomically(sSource, sTarget);
            } catch (const FwError&) {
                // The result tells the caller; a failed copy leaves the target as it was.
                fAll = false;
            }
        }
        return fAll;
    }

private:
    int m_lMode = 8;
    QList<QPair<QString, QString>> m_vFiles;
};

} // namespace

std::unique_ptr<IFileOperation> NewFileOperation()
{
    return std::make_unique<FileOperation>();
}

} // namespace tmfw
