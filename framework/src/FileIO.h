// Whole-file reading and atomic replacement, shared by StringTools and
// FileOperation.
#pragma once

#include <QByteArray>
#include <QString>

namespace tmfw::fileio {

// Largest file read whole; anything bigger is refused rather than exhausting
// memory (a data file of 100,000 notes is about 50 MB).
constexpr qint64 MaxReadSize = qint64(1) << 30;

QByteArray ReadAll(const QString& sPath);
// Writes a temporary file beside the target, syncs it and renames it over the
// target, so the target is either the old or the complete new content. A new
// file gets lMode (0600 unless given), a replaced one keeps its own mode.
void ReplaceAtomically(const QString& sPath, const QByteArray& data, int lNewMode = -1);
// Copies a file the same way; the target gets the source's permissions.
void CopyAtomically(const QString& sSource, const QString& sTarget);

} // namespace tmfw::fileio
