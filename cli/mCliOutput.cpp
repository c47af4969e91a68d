#include "mCliOutput.h"

#include <cstdio>

namespace {
bool g_fWriteFailed = false;
}

QString CliUnixText(QString s)
{
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void CliWriteOut(const QByteArray& bytes)
{
    if (!bytes.isEmpty() &&
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()))
        g_fWriteFailed = true;
}

void CliPrintLine(const QString& s)
{
    CliWriteOut(s.toUtf8() + '\n');
}

void CliPrintMessage(const QString& sText)
{
    QByteArray out = "quillbox-cli: " + CliUnixText(sText).toUtf8();
    if (!out.endsWith('\n'))
        out += '\n';
    std::fflush(stdout);
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
}

bool CliFlushOut()
{
    return std::fflush(stdout) == 0 && !std::ferror(stdout) && !g_fWriteFailed;
}
