// The floor of a quillbox-cli call, one part per process, so that a script
// can time each part alone beside the real commands (benchmarks/floor.sh):
//
//   bm_floor kdf                   one Argon2id derivation at the file's cost
//   bm_floor read FILE             the file read into fresh memory
//   bm_floor decipher FILE         read, derivation and decipher in place;
//                                  the password is the first line of stdin
//   bm_floor decipher-print FILE   the same, then the deciphered bytes
//                                  written to standard output
//
// No parse, no entries, no wipe beyond what the framework does itself.
#include "cuFwInit.h"
#include "muFwHlp.h"

#include "tmfw/Framework.h"

#include <QCoreApplication>
#include <QFile>

#include <sodium.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr qsizetype HeaderLength = 1224; // the data file's header

int Kdf()
{
    if (sodium_init() < 0)
        return 1;
    unsigned char key[32];
    unsigned char salt[crypto_pwhash_SALTBYTES] = {};
    const char pw[] = "Vergleich-1";
    if (crypto_pwhash(key, sizeof key, pw, sizeof pw - 1, salt, tmfw::KeyedPasses,
                      size_t(tmfw::KeyedMemKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return 1;
    std::printf("%02x\n", key[0]);
    return 0;
}

QByteArray ReadAll(const QString& sPath)
{
    QFile f(sPath);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList vArgs = QCoreApplication::arguments().mid(1);
    const QString sMode = vArgs.value(0);
    if (sMode == QLatin1String("kdf"))
        return Kdf();
    if (sMode == QLatin1String("read")) {
        const QByteArray bytes = ReadAll(vArgs.value(1));
        std::printf("%lld\n", static_cast<long long>(bytes.size()));
        return bytes.isEmpty() ? 1 : 0;
    }
    if (sMode != QLatin1String("decipher") && sMode != QLatin1String("decipher-print")) {
        std::fprintf(stderr, "bm_floor kdf | read FILE | decipher FILE | decipher-print FILE\n");
        return 2;
    }
    std::string sPW;
    std::getline(std::cin, sPW);
    try {
        cuFwInit init;
        init.Init();
        QByteArray bytes = ReadAll(vArgs.value(1));
        const QByteArrayView plain = fwStringTools().KeyedOpenInPlace(
            bytes, HeaderLength, QString::fromStdString(sPW), bytes.left(HeaderLength));
        if (sMode == QLatin1String("decipher-print"))
            std::fwrite(plain.data(), 1, size_t(plain.size()), stdout);
        std::fflush(stdout);
        return 0;
    } catch (...) {
        std::fprintf(stderr, "%s\n", qPrintable(tmfw::FwError::Current().Description()));
        return 1;
    }
}
