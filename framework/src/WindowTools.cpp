// Small helpers for top-level windows.
#include "Services.h"

#include <QWidget>

namespace tmfw {

namespace {

class WindowTools final : public IWindowTools
{
public:
    void RestoreWindow(QWidget* pWindow) override
    {
        if (pWindow && pWindow->isMinimized())
            pWindow->showNormal();
    }
};

} // namespace

std::unique_ptr<IWindowTools> NewWindowTools()
{
    return std::make_unique<WindowTools>();
}

} // namespace tmfw
