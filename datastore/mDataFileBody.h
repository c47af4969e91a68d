// The body of a data file: the one way to open a data file's bytes with a
// password and the one way to seal notes for a header. The open, the reload,
// the merge and the unlock all go through here, so a wrong password and a
// damaged body read the same wherever they are met.
#pragma once

#include "cuDataFile.h"
#include "cuDataFileHeader.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace qbx {

// The entries of a data file's bytes: the body behind the header opened
// with sPW, or a plain text form (no password needed). The bytes are
// deciphered in place and wiped on every way out, so a caller that keeps
// them passes a copy. A password the header does not accept (or any, behind
// an empty verifier) raises message 1163; a body the password's header
// accepts but that does not open is damaged and says so.
std::unique_ptr<cuDataFile> OpenDataFileBytes(QByteArray& content, const QString& sPW,
                                              const QString& sPath);

// Whether sPW opens the data file's bytes, asked of the header alone (no
// body is deciphered); a plain text form needs none.
bool PasswordOpens(const QByteArray& content, const QString& sPW);

// What a save writes for the notes: the header's bytes followed by the body
// (the text form without separator lines) sealed with sPW and proved.
// Raises message 148 when the proof fails; nothing clear stays behind.
QByteArray SealDataFile(cuDataFile& data, const cuDataFileHeader& header, const QString& sPW);
// The same for a body already written as text (an import): sealed in place
// behind the header.
void SealBodyText(QByteArray& content, const cuDataFileHeader& header, const QString& sPW);

} // namespace qbx
