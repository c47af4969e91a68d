// The standard input of quillbox-cli with --password-stdin: the password lines
// and the entry text after them, read by the CLI's own code from a memory file
// put in place of standard input. The first byte picks what reads it:
//   0  "add" of an entry to a header-less data file: password line, text,
//      save; the file must then hold the old entry and the new one
//   1  "edit" of a data file that is not there: the input is read and checked
//      before the missing file is reported
//   2  the password dialog of the CLI (an empty verifier, so no key work)
//   3  the password lines of "passwd": the current and the new password
#include "FuzzEnv.h"

#include "cuCliApp.h"
#include "cuCliArgs.h"
#include "cuCliModal.h"
#include "cuCliPasswords.h"
#include "cuDataFile.h"
#include "cuDataFileSections.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int g_fdInput = -1;

void PutStdin(const uint8_t* pData, size_t nSize)
{
    if (ftruncate(g_fdInput, 0) != 0 || pwrite(g_fdInput, pData, nSize, 0) != ssize_t(nSize) ||
        lseek(g_fdInput, 0, SEEK_SET) != 0 || dup2(g_fdInput, STDIN_FILENO) < 0) {
        std::perror("standard input");
        std::abort();
    }
}

bool RunCli(const QStringList& vArgs)
{
    cuCliArgs args;
    if (!args.Parse(vArgs))
        qbxfuzz::Fail("the fixed command line was refused");
    cuCliPasswords passwords(args.PasswordStdin());
    cuCliModal modal(passwords);
    fwSetModalHandler(&modal);
    bool fOk = false;
    try {
        cuCliApp cli(args, passwords, modal);
        fOk = cli.Run() == 0;
    } catch (const tmfw::FwError&) {
    }
    fwSetModalHandler(&qbxfuzz::Modal());
    return fOk;
}

void AddToPlainFile()
{
    const QByteArray old("[Eintrag]\r\nAlter Text");
    const QString sPath =
        qbxfuzz::PutFile(QStringLiteral("klartext.qbx"),
                         reinterpret_cast<const uint8_t*>(old.constData()), size_t(old.size()));
    if (!RunCli({QStringLiteral("add"), QStringLiteral("--password-stdin"), sPath,
                 QStringLiteral("Neu")}))
        return;
    cuDataFile file;
    file.SetOnSaveInsertCR(true);
    try {
        file.FileRead(sPath);
    } catch (const tmfw::FwError&) {
        qbxfuzz::Fail("the data file does not open after an add");
    }
    cuDataFileSections& sections = file.Sections();
    if (sections.Count() != 2 || !sections.Exists(QStringLiteral("Neu")) ||
        !sections.Exists(QStringLiteral("Eintrag")) ||
        sections.Item(QStringLiteral("Eintrag")).Value() != QLatin1String("Alter Text"))
        qbxfuzz::Fail("an add lost or changed an entry");
}

void EditMissingFile()
{
    if (RunCli({QStringLiteral("edit"), QStringLiteral("--password-stdin"),
                qbxfuzz::ScratchDir() + QStringLiteral("/fehlt.qbx"), QStringLiteral("Eintrag")}))
        qbxfuzz::Fail("an edit of a missing file succeeded");
}

void PasswordDialog()
{
    cuCliPasswords passwords(true);
    cuCliModal modal(passwords);
    passwords.ReadStdinLines(2);
    for (int i = 0; i < 2; ++i) {
        QVariantMap v;
        v.insert(QStringLiteral("sDataFile"), QStringLiteral("daten.qbx"));
        v.insert(QStringLiteral("sPW"), QString());
        v.insert(QStringLiteral("sSalt"), QString());
        v.insert(QStringLiteral("eMode"), 0);
        modal.ShowForm(QStringLiteral("frmPassword"), v);
        const bool fGiven = !v.value(QStringLiteral("chkCancel"), true).toBool();
        if (fGiven != modal.Refusal().isEmpty())
            qbxfuzz::Fail("a password was both given and refused");
        if (fGiven && v.value(QStringLiteral("txtPW")).toString().isEmpty())
            qbxfuzz::Fail("an empty password was given");
    }
}

void PasswdLines()
{
    cuCliPasswords passwords(true);
    passwords.ReadStdinLines(2);
    try {
        const cuCliSecret current = passwords.Current();
        if (!current.IsUtf8())
            qbxfuzz::Fail("a password that is not UTF-8 was taken");
        bool fRepeatDiffers = true;
        const cuCliSecret next = passwords.NewPassword(fRepeatDiffers);
        if (!next.IsUtf8() || fRepeatDiffers)
            qbxfuzz::Fail("a new password from standard input was taken wrongly");
    } catch (const tmfw::FwError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    qbxfuzz::Start(pArgc, pArgv);
    g_fdInput = memfd_create("qbxfuzz-stdin", MFD_CLOEXEC);
    if (g_fdInput < 0) {
        std::perror("memfd_create");
        std::exit(3);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1)
        return 0;
    PutStdin(pData + 1, nSize - 1);
    switch (pData[0] % 4) {
    case 0:
        AddToPlainFile();
        break;
    case 1:
        EditMissingFile();
        break;
    case 2:
        PasswordDialog();
        break;
    default:
        PasswdLines();
        break;
    }
    return 0;
}
