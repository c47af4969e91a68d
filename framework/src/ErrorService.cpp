// The error and message service. The application-wide instance and the data
// file's private one are both made here; they differ only in their settings and
// registered messages.
#include "FrameworkApp.h"
#include "Services.h"

#include <QGuiApplication>
#include <QHash>

#include <optional>

namespace tmfw {

namespace {

// Turns message numbers into texts, shows messages and errors through the application's modal
// handler, and raises errors as FwError exceptions. Lookups by number end in RawText, which asks
// the instance's own table before the event sink. The sink is also called before a message is
// shown and before an error is raised or shown. A deferred error waits in m_pending until the
// caller throws it through PendingError().
class ErrorService final : public IErrorService, private IPendingError
{
public:
    explicit ErrorService(FrameworkApp& app) : m_app(app) {}

    void SetAppTitle(const QString& s) override { m_sAppTitle = s; }
    void SetAppPath(const QString& s) override { m_sAppPath = s; }
    void SetProjectName(const QString& s) override { m_sProjectName = s; }
    // Report level, number offset and report style are part of the interface;
    // this framework has one report layout, so they are kept but change nothing.
    void SetReportLevel(int l) override { m_lReportLevel = l; }
    void SetNumberOffset(int l) override { m_lNumberOffset = l; }
    void SetReportStyle(int l) override { m_lReportStyle = l; }

    void AddMessage(int lNumber, const QString& sText) override
    {
        // A second text for the same number replaces the first.
        m_vMessages.insert(lNumber, sText);
    }

    QString MessageText(int lNumber, const QStringList& vPars) override
    {
        return FillMessage(RawText(lNumber), vPars);
    }

    int ShowMessage(int lNumber, int lButtons, const QStringList& vPars, const QString& sPrompt,
                    const QString& sTitle) override
    {
        // A prompt passed in is shown as it stands: its placeholders are not filled and vPars is
        // ignored.
        QString sText = sPrompt.isEmpty() ? MessageText(lNumber, vPars) : sPrompt;
        QString sCaption = sTitle.isEmpty() ? AppTitle() : sTitle;
        QString sHelpFile;
        int lHelpContext = -1;
        bool fCancel = false;
        if (tmIErrEventSink* pSink = m_app.EventSink())
            pSink->BeforeMsgShow(lNumber, sText, sCaption, sHelpFile, lHelpContext, fCancel);
        // To the caller this looks the same as a user who pressed Cancel.
        if (fCancel)
            return IdCancel;
        return m_app.Modal().MessageBox(sText, sCaption, lButtons);
    }

    void RaiseError(int lNumber, const QString& sSource, const QString& sProcedure,
                    const QString& sDescription, const QStringList& vPars, bool fDeferred) override
    {
        FwError e;
        // The sign of the number picks the text. With -1005 the error gets number 1005 and, if
        // sDescription is empty, the text registered under 1005, filled from vPars; with 1005
        // sDescription is taken literally.
        if (lNumber < 0) {
            const QString sText = sDescription.isEmpty() ? RawText(-lNumber) : sDescription;
            e = FwError(-lNumber, FillMessage(sText, vPars));
        } else if (lNumber == 0) {
            e = FwError::Current();
        } else {
            e = FwError(lNumber, sDescription);
        }
        // With neither source nor procedure given, the error keeps the source it already has,
        // which matters when an existing error is passed on with number 0.
        if (!sSource.isEmpty() || !sProcedure.isEmpty())
            e.SetSource(FwError::SourceText(e, sSource, sProcedure));
        QString sHelpFile;
        int lHelpContext = 0;
        bool fCancel = false;
        if (tmIErrEventSink* pSink = m_app.EventSink())
            pSink->BeforeErrRaise(e.Number(), e.Description(), e.Source(), sHelpFile, lHelpContext,
                                  fCancel);
        if (fDeferred) {
            // Control returns to the caller here, which must still raise the error. A later
            // deferred error overwrites one not yet raised.
            m_pending = e;
            return;
        }
        throw e;
    }

    // The service is its own pending error, so the reference is valid only as long as the service
    // lives.
    IPendingError& PendingError() override { return *this; }

    void ShowError(const QString& sSource, const QString& sProcedure) override
    {
        const FwError e = FwError::Current();
        QString sHelpFile;
        int lHelpContext = 0;
        bool fCancel = false;
        const QString sSourceText = FwError::SourceText(e, sSource, sProcedure);
        if (tmIErrEventSink* pSink = m_app.EventSink())
            pSink->BeforeErrMsg(e.Number(), e.Description(), sSourceText, sHelpFile, lHelpContext,
                                AppTitle(), fCancel);
        if (fCancel)
            return;
        // Override cursors stack, so one restore may not be enough; all are popped and not put
        // back. Without a GUI application the cast gives null and the step is skipped.
        if (auto* pGui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            while (pGui->overrideCursor())
                pGui->restoreOverrideCursor();
        const QString sText = QStringLiteral("Es ist ein Fehler aufgetreten:\r\n") +
                              e.Description() +
                              QStringLiteral("\r\n\r\nDetailinformationen: \r\n") + sSourceText;
        // Error 53 under the title "Demo" gives "Demo <Fehler Nr. 53>".
        const QString sTitle = AppTitle() + QStringLiteral(" <Fehler Nr. ") +
                               QString::number(e.Number()) + QLatin1Char('>');
        m_app.Modal().MessageBox(sText, sTitle, MbIconStop);
    }

private:
    [[noreturn]] void Raise() override
    {
        if (!m_pending)
            throw FwError(ErrInvalidCall, QStringLiteral("Es liegt kein Fehler vor."));
        FwError e = std::move(*m_pending);
        // Moving from the optional leaves it engaged; without the reset a second call would throw
        // a moved-from error instead of ErrInvalidCall.
        m_pending.reset();
        throw e;
    }

    QString AppTitle() const { return m_sAppTitle.isEmpty() ? m_app.AppTitle() : m_sAppTitle; }

    // A registered text, else the program's table through the event sink.
    QString RawText(int lNumber)
    {
        const auto it = m_vMessages.constFind(lNumber);
        if (it != m_vMessages.constEnd())
            return *it;
        // Stays empty when there is no sink to ask, so an unknown number yields an empty text, not
        // an error.
        QString sText;
        if (tmIErrEventSink* pSink = m_app.EventSink())
            pSink->GetResource(lNumber, QVariant(), sText);
        return sText;
    }

    // Held by reference: the application object must outlive the service.
    FrameworkApp& m_app;
    QString m_sAppTitle;
    QString m_sAppPath;
    QString m_sProjectName;
    int m_lReportLevel = 0;
    int m_lNumberOffset = 0;
    int m_lReportStyle = 0;
    QHash<int, QString> m_vMessages;
    std::optional<FwError> m_pending;
};

} // namespace

std::unique_ptr<IErrorService> NewErrorService(FrameworkApp& app)
{
    return std::make_unique<ErrorService>(app);
}

} // namespace tmfw
