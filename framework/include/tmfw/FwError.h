// The one error type of Quillbox and its framework.
//
// A failure travels as a thrown FwError carrying number, source, description and,
// where known, a line number. Inner procedures catch, add "Class.Procedure" to the
// source and throw again; event handlers show it. The "current error" is the
// exception being handled (std::current_exception), so these helpers must be
// called from inside a catch block.
//
// Header-only on purpose: the framework library is loaded at run time and both
// sides must agree on this type without sharing a linked object.
#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace tmfw {

// The program's run-time error numbers (5 invalid call, 53 file not found,
// ...); the program shows them in its reports ("<Fehler Nr. 53>").
enum FwErrNumber : int
{
    ErrInvalidCall = 5,
    ErrOverflow = 6,
    ErrOutOfMemory = 7,
    ErrSubscript = 9,
    ErrTypeMismatch = 13,
    ErrFileNotFound = 53,
    ErrFileAlreadyOpen = 55,
    ErrDiskFull = 61,
    ErrPermissionDenied = 70,
    ErrPathFileAccess = 75,
    ErrPathNotFound = 76,
    ErrCannotCreateObject = 429,
    ErrNoAppKey = -2147221503,     // 0x80040001
    ErrEnvelopeAuth = -2147220992, // 0x80040200: sealed data that does not open under the key
};

class FwError : public std::exception
{
public:
    FwError() = default;
    FwError(int lNumber, QString sDescription, QString sSource = QString(), int lLine = 0)
        : m_lNumber(lNumber), m_sDescription(std::move(sDescription)),
          m_sSource(std::move(sSource)), m_lLine(lLine)
    {
    }

    int Number() const { return m_lNumber; }
    const QString& Description() const { return m_sDescription; }
    const QString& Source() const { return m_sSource; }
    int Line() const { return m_lLine; }

    void SetNumber(int lNumber) { m_lNumber = lNumber; }
    void SetDescription(const QString& s) { m_sDescription = s; }
    void SetSource(const QString& s) { m_sSource = s; }
    void SetLine(int lLine) { m_lLine = lLine; }

    const char* what() const noexcept override
    {
        m_what = m_sDescription.toStdString();
        return m_what.c_str();
    }

    // "Class.Procedure", with " (line)" when a line is known, and the error's own
    // source in front ("Quillbox: pDataFileParser.OpenFile (12)").
    static QString SourceText(const FwError& e, const QString& sSource, const QString& sProcedure)
    {
        QString s = sSource + QLatin1Char('.') + sProcedure;
        if (e.Line() > 0)
            s += QStringLiteral(" (%1)").arg(e.Line());
        if (!e.Source().isEmpty())
            s = e.Source() + QStringLiteral(": ") + s;
        return s;
    }

    // The error being handled, whatever was thrown. Outside a catch block this
    // is an empty error (number 0).
    static FwError Current()
    {
        std::exception_ptr p = std::current_exception();
        if (!p)
            return FwError();
        try {
            std::rethrow_exception(p);
        } catch (const FwError& e) {
            return e;
        } catch (const std::bad_alloc&) {
            return FwError(ErrOutOfMemory, QStringLiteral("Nicht genügend Speicher."));
        } catch (const std::out_of_range&) {
            return FwError(ErrSubscript, QStringLiteral("Index außerhalb des gültigen Bereichs."));
        } catch (const std::exception& e) {
            return FwError(ErrInvalidCall, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            return FwError(ErrInvalidCall, QStringLiteral("Unbekannter Fehler."));
        }
    }

private:
    int m_lNumber = 0;
    QString m_sDescription;
    QString m_sSource;
    int m_lLine = 0;
    mutable std::string m_what;
};

// A message text with each "##" replaced by the next value, in order, and each
// "@@" by a line break (CR LF, the line break of entry texts). Values beyond the
// marks are ignored; marks beyond the values stay empty.
inline QString FillMessage(const QString& sText, const QStringList& vPars)
{
    QString sOut;
    sOut.reserve(sText.size());
    int iPar = 0;
    for (qsizetype i = 0; i < sText.size(); ++i) {
        if (sText[i] == QLatin1Char('#') && i + 1 < sText.size() &&
            sText[i + 1] == QLatin1Char('#')) {
            if (iPar < vPars.size())
                sOut += vPars[iPar];
            ++iPar;
            ++i;
        } else if (sText[i] == QLatin1Char('@') && i + 1 < sText.size() &&
                   sText[i + 1] == QLatin1Char('@')) {
            sOut += QStringLiteral("\r\n");
            ++i;
        } else {
            sOut += sText[i];
        }
    }
    return sOut;
}

} // namespace tmfw
