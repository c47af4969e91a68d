// Splits a command line into arguments: blanks separate, double quotes group
// (a quoted part may hold blanks) and are not part of the argument.
#include "Services.h"

namespace tmfw {

namespace {

class CommandLineParser final : public ICommandLineParser
{
public:
    // With OptionA false the quotes stay in the argument's text.
    void SetOptionA(bool f) override { m_fStripQuotes = f; }

    void Parse(const QString& sCommandLine) override
    {
        m_vArgs.clear();
        QString sArg;
        bool fInArg = false;
        bool fQuoted = false;
        for (const QChar c : sCommandLine) {
            if (c == QLatin1Char('"')) {
                fQuoted = !fQuoted;
                fInArg = true; // "" is an empty argument of its own
                if (!m_fStripQuotes)
                    sArg += c;
            } else if (!fQuoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
                if (fInArg)
                    m_vArgs.append(sArg);
                sArg.clear();
                fInArg = false;
            } else {
                sArg += c;
                fInArg = true;
            }
        }
        if (fInArg)
            m_vArgs.append(sArg);
    }

    int Count() const override { return int(m_vArgs.size()); }

    QString Item(int lIndex) const override
    {
        if (lIndex < 1 || lIndex > m_vArgs.size())
            throw FwError(
                ErrSubscript,
                QStringLiteral("Das Argument %1 der Kommandozeile gibt es nicht.").arg(lIndex),
                QStringLiteral("tmFwHlp40.CommandLineParser"));
        return m_vArgs.at(lIndex - 1);
    }

private:
    bool m_fStripQuotes = true;
    QStringList m_vArgs;
};

} // namespace

std::unique_ptr<ICommandLineParser> NewCommandLineParser()
{
    return std::make_unique<CommandLineParser>();
}

} // namespace tmfw
