// Program entry: the application, the main window, then Main() of mGlobal.h.
#include "mConst.h"
#include "mGlobal.h"
#include "pApp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>

namespace {

// Stands in for the main window until it is built: shows which data file is
// open and ends the program when closed.
class frmStartWindow : public QMainWindow
{
public:
    frmStartWindow()
    {
        setWindowTitle(qbx::AppTitle + QStringLiteral(" - ") + App()->DataFilename());
        auto* pLabel = new QLabel(App()->DataFilename(), this);
        pLabel->setAlignment(Qt::AlignCenter);
        setCentralWidget(pLabel);
        resize(640, 480);
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        QMainWindow::closeEvent(e);
        EndApp();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetMainWindowFactory([] { return new frmStartWindow; });
    if (!Main())
        return 0;
    return app.exec();
}
