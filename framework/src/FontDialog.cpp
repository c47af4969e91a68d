// The font dialog: name, whole-point size and the bold, italic and underline
// styles, shown through the modal seam.
#include "FrameworkApp.h"
#include "Services.h"

#include <QFont>
#include <QFontInfo>

namespace tmfw {

namespace {

class FontDialog final : public IFontDialog
{
public:
    explicit FontDialog(FrameworkApp& app) : m_app(app) {}

    void SetTitle(const QString& s) override { m_choice.sTitle = s; }
    QString FontName() const override { return m_choice.sName; }
    void SetFontName(const QString& s) override { m_choice.sName = s; }
    int FontSize() const override { return m_choice.lSize; }
    void SetFontSize(int l) override { m_choice.lSize = l; }
    int Style() const override { return m_choice.lStyle; }
    void SetStyle(int l) override { m_choice.lStyle = l; }
    void SetOwner(QWidget* p) override { m_choice.pOwner = p; }
    // The options stand for extras such as effects or a script box; this
    // dialog always offers name, size and the three styles, so they are kept
    // in the interface but change nothing.
    void SetOptionA(bool) override {}
    void SetOptionB(bool) override {}
    void SetOptionC(bool) override {}

    bool Show() override
    {
        FontChoice choice = m_choice;
        // The dialog opens on the font that is really used for the name: for
        // one not installed here that is fontconfig's substitute, which the
        // dialog's list holds, while the name itself it does not know.
        QFont requested(choice.sName);
        if (choice.lSize > 0)
            requested.setPointSize(choice.lSize);
        const QString sInUse = QFontInfo(requested).family();
        if (!sInUse.isEmpty())
            choice.sName = sInUse;
        const FontChoice offered = choice;
        if (!m_app.Modal().FontDialog(choice))
            return false;
        // OK on the font offered: the caller's own name stays, not the one
        // substituted for it.
        if (choice.sName == offered.sName && choice.lSize == offered.lSize &&
            choice.lStyle == offered.lStyle)
            return true;
        m_choice.sName = choice.sName;
        m_choice.lSize = choice.lSize;
        m_choice.lStyle = choice.lStyle;
        return true;
    }

private:
    FrameworkApp& m_app;
    FontChoice m_choice;
};

} // namespace

std::unique_ptr<IFontDialog> NewFontDialog(FrameworkApp& app)
{
    return std::make_unique<FontDialog>(app);
}

} // namespace tmfw
