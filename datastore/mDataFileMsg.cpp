/*
 * Supplies the German error texts of the data file class and a small error service that can raise
 * them without the framework. AddDataFileMessages copies the table into a service, and
 * DataFileRaise turns a number into a thrown FwError in two steps: RaiseError stores the error as
 * pending, then PendingError().Raise() throws it. PlainErrorService plays both roles, so its
 * pending error is state that the two calls share and that must not be replaced between them.
 */
#include "mDataFileMsg.h"

#include <QHash>

#include <optional>

using namespace tmfw;

namespace qbx {

const QList<QPair<int, QString>>& DataFileMessages()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. '##' marks the place of a parameter.
    static const QList<QPair<int, QString>> vMessages = {
        {1152, QStringLiteral("Unbekannter Fehler.")},
        {1153, QStringLiteral("Die Datei '##' ist nicht vorhanden.")},
        {1154, QStringLiteral("Die Sektion '##' ist nicht vorhanden.")},
        {1155, QStringLiteral("Die Sektion '##' ist leer.")},
        {1156, QStringLiteral("Die Datei '##' enthält keine Einträge. Ein Eintrag beginnt mit "
                              "einer Zeile der Form „[Betreff]“.")},
        {1157, QStringLiteral("Keine Einträge in der Datei '##' gefunden.")},
        {1158, QStringLiteral("Ausnahmefehler: Die Datei kann nicht gespeichert werden. Die erste "
                              "Zeile darf nicht die Zeichenfolge '##' enthalten.")},
        {1159, QStringLiteral("Abbruch durch Anwender.")},
        {1160, QStringLiteral("Die Datei ist fehlerhaft und kann daher nicht geöffnet werden. "
                              "Prüfen Sie, ob die Datei evtl. unverschlüsselt ist.")},
        {1161, QStringLiteral("Die Datei ist verschlüsselt und es wurde kein Kennwort angegeben.")},
        {1162, QStringLiteral("Unbekannter Fehler beim Berechnen der Checksumme.")},
        {1163, QStringLiteral("Checksummenprüffehler. Die Datei konnte nicht korrekt entschlüsselt "
                              "werden. Prüfen Sie das Kennwort und beachten Sie, dass Groß- und "
                              "Kleinschreibung unterschieden wird.")},
        {1166, QStringLiteral("Eine Sektion namens '##' ist bereits vorhanden.")},
        {ErrDataFileReplaced,
         QStringLiteral("Die Datei '##' wurde seit dem Öffnen oder letzten Speichern von einem "
                        "anderen Programm ersetzt oder geändert. Es wurde nichts gespeichert, "
                        "damit diese Änderung nicht verloren geht.")},
        {ErrDataFileLocked,
         QStringLiteral("Die Datei '##' wird gerade von einem anderen Programm geändert oder ist "
                        "dort zum Bearbeiten geöffnet (Quillbox! oder quillbox-cli). Es wurde "
                        "nichts gespeichert; versuchen Sie es erneut, wenn das andere Programm "
                        "die Datei freigegeben hat.")},
    };
    return vMessages;
}

void AddDataFileMessages(IErrorService& errors)
{
    for (const auto& [l, s] : DataFileMessages())
        errors.AddMessage(l, s);
}

void DataFileRaise(IErrorService& errors, int lNumber, const QString& sSource,
                   const QString& sProcedure, const QStringList& vPars)
{
    // The description stays empty and the last argument asks for a deferred error: RaiseError
    // returns here, and the next line throws.
    errors.RaiseError(lNumber, sSource, sProcedure, QString(), vPars, true);
    errors.PendingError().Raise();
    // Only a broken service gets here; a failure must never pass as success.
    throw FwError(ErrInvalidCall, QStringLiteral("Der Fehler konnte nicht ausgelöst werden."));
}

namespace {

// Private inheritance keeps Raise out of the public interface; callers reach it through the
// reference PendingError returns, which lives no longer than the service itself.
class PlainErrorService final : public IErrorService, private IPendingError
{
public:
    void SetAppTitle(const QString&) override {}
    void SetAppPath(const QString&) override {}
    void SetProjectName(const QString&) override {}
    void SetReportLevel(int) override {}
    void SetNumberOffset(int) override {}
    void SetReportStyle(int) override {}

    void AddMessage(int lNumber, const QString& sText) override
    {
        // A number registered twice keeps the later text.
        m_vMessages.insert(lNumber, sText);
    }
    QString MessageText(int lNumber, const QStringList& vPars) override
    {
        // An unknown number yields an empty text here, not an error.
        return FillMessage(m_vMessages.value(lNumber), vPars);
    }
    int ShowMessage(int, int, const QStringList&, const QString&, const QString&) override
    {
        return IdCancel;
    }
    void RaiseError(int lNumber, const QString& sSource, const QString& sProcedure,
                    const QString& sDescription, const QStringList& vPars, bool fDeferred) override
    {
        FwError e;
        // The sign of lNumber picks the source of the text. A negative number names a table
        // message: -1153 gives error 1153 with the text stored under 1153, filled from vPars,
        // unless sDescription replaces that text. Zero takes up the current error again. A
        // positive number carries sDescription as it stands, and vPars is not used.
        if (lNumber < 0)
            e = FwError(-lNumber, FillMessage(sDescription.isEmpty() ? m_vMessages.value(-lNumber)
                                                                     : sDescription,
                                              vPars));
        else if (lNumber == 0)
            e = FwError::Current();
        else
            e = FwError(lNumber, sDescription);
        // With neither source nor procedure given, the error keeps the source it already has,
        // which matters for a current error taken up again.
        if (!sSource.isEmpty() || !sProcedure.isEmpty())
            e.SetSource(FwError::SourceText(e, sSource, sProcedure));
        if (fDeferred) {
            // There is one slot: a second deferred error replaces one not yet raised.
            m_pending = e;
            return;
        }
        throw e;
    }
    IPendingError& PendingError() override { return *this; }
    void ShowError(const QString&, const QString&) override {}

private:
    [[noreturn]] void Raise() override
    {
        if (!m_pending)
            throw FwError(ErrInvalidCall, QStringLiteral("Es liegt kein Fehler vor."));
        // Moved out and cleared before the throw, because a moved-from optional still counts as
        // filled. A second Raise then reports that no error is pending instead of throwing a
        // hollow one.
        FwError e = std::move(*m_pending);
        m_pending.reset();
        throw e;
    }

    QHash<int, QString> m_vMessages;
    std::optional<FwError> m_pending;
};

} // namespace

std::unique_ptr<IErrorService> NewPlainErrorService()
{
    return std::make_unique<PlainErrorService>();
}

IErrorService& PlainDataFileErrors()
{
    // The lambda registers the messages during the static's initialisation, so no caller can get
    // the service before its table is filled.
    static const std::unique_ptr<IErrorService> pErrors = [] {
        auto p = NewPlainErrorService();
        AddDataFileMessages(*p);
        return p;
    }();
    return *pErrors;
}

QString SetAsideText(const QString& sDataFile, const QString& sCopy)
{
    // Both names go into one arg call, which replaces the markers in a single pass: a file name
    // that itself contains "%2" stays as it is.
    return QStringLiteral("Während des Speicherns hat ein anderes Programm (etwa ein "
                          "Synchronisierungsprogramm) eine andere Fassung der Datei '%1' an ihre "
                          "Stelle gesetzt. Ihre Änderungen sind gespeichert; die andere Fassung "
                          "wurde als '%2' aufbewahrt.")
        .arg(sDataFile, sCopy);
}

} // namespace qbx
